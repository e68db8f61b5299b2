// Groups: named collections of top-level entities (and faces) that came together from a source
// file, kept in the model's group list. A group holds no references on its members.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTdbENTITY.h"

class SpTdbGROUP : public SpTdbTOPent {
public:
    // The factory's empty group (growth step 5).
    SpTdbGROUP();
    // Named in the registry (automatic "Group..." without a name); not registered in a model.
    SpTdbGROUP(SpTdbNAMEregistry* registry, const char16_t* name, int32_t growStep);

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    SpTdbTOPent* cloneInto(SpTdbMODEL*) override { return nullptr; }
    // A new box (the caller frees it) around the members, last slot first.
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX&) override {}
    void writeVrml(SpTvrmlLN*, const SpTviewMATRIX*, SpTdrawPATH*, SpTcolor*) override {}
    void buildDisplayList(double, double, bool) override {}
    void draw(SpTdrawPATH*, SpTcolor*) override {}
    void drawForSelection(SpTdrawPATH*, SpTpickCANDIDATES*) override {}
    void reassignOwnerModel(SpTdbMODEL* model) override;
    bool dropMember(SpTdbTOPent* entity) override { return removeMember(entity); }

    // Appends unless already a member.
    void addMember(SpTdbENTITY* entity);
    // The member's slot becomes null; later members keep their slots. True when it was a member.
    bool removeMember(SpTdbENTITY* entity);

    // Top entities, or faces (whose surface box stands for them in the group's box).
    SpTbasicARRAY<SpTdbENTITY*> members;
};

// The entity leaves every group of the list (a model's group list); for faces, whose death the
// groups do not see otherwise.
void dropFromGroups(SpTrefLIST<SpTdbTOPent>& groups, SpTdbENTITY* entity);

// The cached box of a face's surface (not freed by the caller); the face class fills it in.
struct SpTgroupFACEhooks {
    SpTboxREC* (*surfaceBox)(SpTdbENTITY& face) = nullptr;
};
extern SpTgroupFACEhooks groupFaceHooks;
