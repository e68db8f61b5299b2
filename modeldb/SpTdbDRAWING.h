// Drawings: sheets of saved views placed flattened, turned, scaled and moved, and of the
// annotation entities that belong to the sheet; kept in the model's drawing list.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTdbENTITY.h"

class SpTview;

class SpTdbDRAWING : public SpTdbTOPent {
public:
    // The native reader's drawing; the reader names it.
    SpTdbDRAWING();
    // Sized for n views and m members, named in the registry ("Drawing..." without a name).
    SpTdbDRAWING(SpTdbNAMEregistry* registry, const char16_t* name, int32_t viewCount, int32_t memberCount);
    ~SpTdbDRAWING() override;

    // A reference to the view, its spot (x, y, 0) on the sheet and its angle.
    void addView(SpTview* view, double x, double y, double angle);
    // Nothing when already a member; otherwise appended with a reference, and taken out of its
    // model's entity array and saved views.
    void addEntity(SpTdbTOPent* entity);
    // Empties the member's slot and releases it; true when found.
    bool removeMember(SpTdbTOPent* entity);
    // The view (null past the end), its origin and angle.
    void getView(int32_t i, SpTview*& view, const double*& origin, double& angle) const;
    bool viewsShow(const SpTdbTOPent* entity) const;
    bool isEmpty() const;
    // The box with blanked entities skipped.
    void copyBoundingBox(SpTboxREC& box);
    int32_t viewCount() const { return views.count; }

    bool writeNative(SpTdbWRITEstream& out) override;
    // A stored view position outside the model's view list drops that placement with a warning.
    bool readNative(SpTdbREADstream& in) override;
    SpTdbTOPent* cloneInto(SpTdbMODEL*) override { return nullptr; }
    bool isDrawingMember() const override { return true; }
    // A new box the caller frees; placed views flattened onto the sheet, then the members.
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX&) override {}
    void buildDisplayList(double, double, bool) override {}
    void draw(SpTdrawPATH* path, SpTcolor* current) override;
    void drawForSelection(SpTdrawPATH* path, SpTpickCANDIDATES* picked) override;
    int32_t countItems() override;
    void scaleUniformOnce(double factor) override;
    void clearTransformedMark() override;
    void reassignOwnerModel(SpTdbMODEL* model) override;
    bool dropMember(SpTdbTOPent* entity) override { return removeMember(entity); }
    SpTdbTOPent* findMemberOfType(int32_t code) const override;

    SpTbasicARRAY<SpTview*> views;
    SpTbasicARRAY<double> origins;
    int32_t coordsPerOrigin = 3;
    SpTbasicARRAY<double> angles;
    SpTbasicARRAY<SpTdbTOPent*> members;

private:
    template <class DRAW>
    void drawViews(DRAW&& drawEntity);
};
