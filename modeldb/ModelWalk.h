// The model walk: a plain walk over the top entities in entity-array order, or, with a filter,
// a depth-first walk into assembly instances that keeps the instance path of the occurrence
// and offers each instance after its members.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdrawPATH.h"

#include <cstdint>

class SpTdbMODEL;

class SpTdbMODELiter : public SpTaryITER<SpTdbTOPent*> {
public:
    // Path and member-iterator growth steps: 1 and 3 by default, 50 for show-only and hide.
    explicit SpTdbMODELiter(SpTdbMODEL& model, SpTdbFILTER filter = nullptr, int32_t pathStep = 1,
                            int32_t iteratorStep = 3);
    ~SpTdbMODELiter() override;
    SpTdbMODELiter(const SpTdbMODELiter&) = delete;
    SpTdbMODELiter& operator=(const SpTdbMODELiter&) = delete;

    // The next entity, or null at the end.
    SpTdbTOPent* next();
    // The instances the walk is inside, outermost first.
    const SpTdrawPATH& currentPath() const { return path; }

    SpTdbFILTER filter = nullptr;
    SpTdbMODEL* model = nullptr;
    SpTdrawPATH path;
    SpTbasicARRAY<SpTpLiter<SpTdbTOPent>*> memberIterators;

private:
    SpTdbTOPent* nextPlain();
    void enter(SpTdbTOPent* instance);
};
