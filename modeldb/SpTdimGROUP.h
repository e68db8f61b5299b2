// Dimension groups: counted sets of curves and dimensions that are blanked and deleted
// together, held in the model's dimension-group list.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTattri.h"

#include <cstdint>

class SpTdbMODEL;
class SpTdbTOPent;

class SpTdimGROUP : public SpTrCOUNT {
public:
    explicit SpTdimGROUP(int32_t growStep) : members(growStep < 1 ? 1 : growStep) {}
    // Releases the members, last to first.
    ~SpTdimGROUP() override;

    // Adds a reference and links the member to the group.
    void addMember(SpTdbTOPent* entity);
    // Lets go of every member (clearing its link), removes each once from the model, and
    // leaves the model's dimension-group list.
    void deleteWithMembers(SpTdbMODEL& model);

    SpTattriLIST attributes;
    SpTbasicARRAY<SpTdbTOPent*> members;
};
