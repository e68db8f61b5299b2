// Notes (text lines, leaders and symbol curves) and markups, the notes whose text keeps a
// screen position or corner whatever the view does, with a leader to a model point.
#pragma once
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbLEADERdata.h"

class SpTgeomBSPLcrv;

// What a note came from: an IGES general note, general label, flag note or general symbol (STEP
// notes are labels). Kept in memory only: the native record has no place for it.
enum SpTlabelKIND : int32_t { kLabelNote = 0, kLabelGeneral = 1, kLabelFlagNote = 2, kLabelSymbol = 3 };

class SpTdbLABELandSYMBOL : public SpTdbDRAWINGbase {
public:
    explicit SpTdbLABELandSYMBOL(SpTdbMODEL* owner = nullptr, const char16_t* name = nullptr);
    SpTdbLABELandSYMBOL(SpTlabelKIND kind, SpTdbMODEL* owner, const char16_t* name);
    // Texts, leaders and new copies of the curves; registered in the target.
    SpTdbLABELandSYMBOL(const SpTdbLABELandSYMBOL& source, SpTdbMODEL* target);
    ~SpTdbLABELandSYMBOL() override;

    void addText(const SpTtextSTRING& line) { texts.append(line); }
    // Takes a reference.
    void addCurve(SpTgeomBSPLcrv* curve);
    // One text line per line of the text: CR LF, a lone CR or a lone LF ends a line; a break at
    // the very end adds no empty line. The single-byte form takes a double-byte character as
    // one blank.
    void appendWideTextLines(const char16_t* text);
    void appendTextLines(const char* text);

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    SpTdbTOPent* cloneInto(SpTdbMODEL* target) override;
    void drawAnnotation() override;
    void collectExtentPoints(SpTpolylineSET& set) override;
    SpTboxREC* annotationBox(bool& ownedByCaller) override;
    void scaleAnnotation(double factor) override;

    SpTbasicARRAY<SpTtextSTRING> texts{1};
    SpTbasicARRAY<SpTdbLEADERdata> leaders{2};
    SpTbasicARRAY<SpTgeomBSPLcrv*> curves{5};
    int32_t kind = kLabelNote;

protected:
    SpTdbLABELandSYMBOL(int32_t typeCode, SpTdbMODEL* owner, const char16_t* name);
    void drawNote();
};

// Corner anchors of markups; -1 keeps the text at its screen position.
enum SpTmarkupANCHOR : int32_t { kAnchorScreen = -1, kAnchorLowerLeft = 0, kAnchorLowerRight, kAnchorUpperRight,
                                 kAnchorUpperLeft };

class SpTdbMARKUP : public SpTdbLABELandSYMBOL {
public:
    explicit SpTdbMARKUP(SpTdbMODEL* owner = nullptr, const char16_t* name = nullptr);
    SpTdbMARKUP(const SpTdbMARKUP& source, SpTdbMODEL* target);

    // The corner placement from the current view: the screen position, then each line's frame.
    void placeAtCorner();
    // The screen-position placement: each line's frame, and the first leader rebuilt to the
    // attach point; false when the view cannot give the ray.
    bool placeAtScreenPosition();

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    SpTdbTOPent* cloneInto(SpTdbMODEL* target) override;
    void drawAnnotation() override;
    // The positions of the last draw.
    void drawAnnotationForPick() override { drawNote(); }
    // Markups never widen the model's extents.
    SpTboxREC* annotationBox(bool& ownedByCaller) override;
    void scaleAnnotation(double factor) override;

    int32_t anchor = kAnchorScreen;
    int32_t screenX = 0;
    int32_t screenY = 0;
    double attachPoint[3] = {0, 0, 0};
};
