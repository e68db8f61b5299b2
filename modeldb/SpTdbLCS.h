// Local coordinate systems: named frames (origin and three axes in model coordinates) kept in the
// model's LCS list, the program-wide active one, point and direction conversions, and the axis
// triad, which the display draws through a hook.
#pragma once
#include "modeldb/SpTdbENTITY.h"

class SpTdbLCS : public SpTdbTOPent {
public:
    // The factory's LCS: the model frame.
    SpTdbLCS();
    // The frame (origin, x, y, z axes) is copied; named in the registry ("Lcs..." without a
    // name); not registered in a model.
    SpTdbLCS(const double* frame12, SpTdbNAMEregistry* registry, const char16_t* name);
    // The active LCS that dies leaves none active.
    ~SpTdbLCS() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    SpTdbTOPent* cloneInto(SpTdbMODEL*) override { return nullptr; }
    // A new box (the caller frees it) of half-size 0.14 x the document's model size around the
    // origin (1e-5 when that does not exceed the computational accuracy).
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    // The origin moves as a point, each axis turns as a normal and is made unit length.
    void transform(const SpTviewMATRIX& matrix) override;
    void writeVrml(SpTvrmlLN*, const SpTviewMATRIX*, SpTdrawPATH*, SpTcolor*) override {}
    void buildDisplayList(double, double, bool) override {}
    void draw(SpTdrawPATH*, SpTcolor*) override {}
    void drawForSelection(SpTdrawPATH* path, SpTpickCANDIDATES* picked) override;
    const double* lcsFrame() const override { return frame; }

    // Local -> model coordinates with the frame (vectors: its 3 x 3 part); model -> local with
    // the inverse frame (the identity when the frame cannot be inverted). A null LCS leaves the
    // value unchanged.
    static void toWorldPoint(const SpTdbLCS* lcs, double* point);
    static void toWorldVector(const SpTdbLCS* lcs, double* vector);
    static void toLocalPoint(const SpTdbLCS* lcs, double* point);
    static void toLocalVector(const SpTdbLCS* lcs, double* vector);

    double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The program-wide active LCS (none at first); not counted.
SpTdbLCS* getActiveLcs();
void setActiveLcs(SpTdbLCS* lcs);

// The display's drawing of a triad (thick flag; with a colour all three axes take it) and of the
// selection pass; without them nothing is drawn.
struct SpTlcsDRAWhooks {
    void (*drawTriad)(SpTdbLCS& lcs, bool thick, SpTcolor* color) = nullptr;
    // True when the running operation's pick filter admits coordinate systems.
    bool (*pickFilterAdmitsLcs)() = nullptr;
    // Appends the LCS to the candidates and loads its index as the selection name.
    void (*addPickCandidate)(SpTdbLCS& lcs, SpTpickCANDIDATES* picked) = nullptr;
    // The pick-highlight colour of a picked LCS, null when it is not picked.
    SpTcolor* (*pickHighlightColor)(SpTdbLCS& lcs) = nullptr;
    // Sets the display's current colour again after the triads.
    void (*restoreCurrentColor)() = nullptr;
};
extern SpTlcsDRAWhooks lcsDrawHooks;
void drawLcsTriad(SpTdbLCS& lcs, bool thick, SpTcolor* color);

// Removes the model's dimensions whose reference coordinate system is the LCS.
void removeDimensionsOfLcs(SpTdbLCS* lcs, SpTdbMODEL* model);
// Hides or shows them; a dimension that belongs to a dimension group takes the whole group along.
void showDimensionsOfLcs(SpTdbLCS* lcs, bool hide, SpTdbMODEL* model);
// Each frame: every LCS of the model's list that is not blanked, the active one thick, a picked
// one in its highlight colour; then the display's current colour is set again.
void drawLcsInFrame(SpTdbMODEL* model);
