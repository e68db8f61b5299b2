// Dimension groups: counted sets of curves and dimensions that are blanked and deleted
// together, held in the model's dimension-group list.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTattri.h"

#include <cstdint>

class SpTcolor;
class SpTdbMODEL;
class SpTdbREADstream;
class SpTdbTOPent;
class SpTdbWRITEstream;
template <class T> class SpTrefLIST;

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
    // Every member takes the colour, or the blanked value.
    void setColor(SpTcolor* color);
    void setBlanked(uint8_t value);

    // The native record: attribute list, then the members as a reference array. Reading takes a
    // reference on each member; the members restore their own back-links.
    bool writeNative(SpTdbWRITEstream& out) const;
    bool readNative(SpTdbREADstream& in);

    SpTattriLIST attributes;
    SpTbasicARRAY<SpTdbTOPent*> members;
};

// Position of the group in the model's list counted from 0, or -1.
int32_t dimGroupPosition(const SpTrefLIST<SpTdimGROUP>* list, const SpTdimGROUP* group);
// The group at the position walking forwards (past the end the last group), a negative position
// walking backwards from the first; none for an empty list.
SpTdimGROUP* dimGroupAt(SpTrefLIST<SpTdimGROUP>* list, int32_t position);
// The dimension-group reference of curve and dimension records (int32 position, -1 for none),
// resolved in the stream's model (else the given one): a negative position or an empty list
// gives none.
bool writeDimGroupRef(const SpTdimGROUP* group, SpTdbWRITEstream& out, SpTdbMODEL* model = nullptr);
SpTdimGROUP* readDimGroupRef(SpTdbREADstream& in);
