// The single-piece annotations: a stand-alone leader, witness or centre lines, and the hatching
// segments of a section view.
#pragma once
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbLEADERdata.h"

// Declares three annotations that plug into the drawing base by overriding its hooks for storing,
// drawing, extents, boxing and scaling. The leader and the witness lines forward these calls to an
// embedded data object with its own placement, while the section keeps plain coordinates and does
// the work itself. Whatever changes a record's contents has to change writeNative and readNative
// together, since the fields carry no tags at this level.
class SpTdbLINEARleader : public SpTdbDRAWINGbase {
public:
    explicit SpTdbLINEARleader(SpTdbMODEL* owner = nullptr, const char16_t* name = nullptr);

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    void drawAnnotation() override;
    void collectExtentPoints(SpTpolylineSET& set) override { leader.appendPolylines(set); }
    SpTboxREC* annotationBox(bool& ownedByCaller) override;
    void scaleAnnotation(double factor) override { leader.scale(factor); }

    SpTdbLEADERdata leader;
};

// IGES copious-data forms of witness and centre lines.
enum SpTwitnessFORM : int32_t { kWitnessLineForm = 40, kCentreLineForm = 20, kCentreLineCirclesForm = 21 };

class SpTdbWITNESSctrline : public SpTdbDRAWINGbase {
public:
    explicit SpTdbWITNESSctrline(SpTdbMODEL* owner = nullptr, const char16_t* name = nullptr);

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    void drawAnnotation() override { lines.draw(); }
    void collectExtentPoints(SpTpolylineSET& set) override { lines.appendPolylines(set); }
    SpTboxREC* annotationBox(bool& ownedByCaller) override;
    void scaleAnnotation(double factor) override { lines.scale(factor); }

    SpTdbWITNESSdata lines;
    // Written after the lines in the native record; the drawing and extent calls here do not look
    // at it.
    int32_t form = kWitnessLineForm;
};

class SpTdbEXPLICITsection : public SpTdbDRAWINGbase {
public:
    // The count only sizes the array; the points themselves come through appendPoint.
    explicit SpTdbEXPLICITsection(SpTdbMODEL* owner = nullptr, const char16_t* name = nullptr, int32_t pointCount = 0);

    void appendPoint(double x, double y, double z);
    // Coordinates lie flat as x, y, z, so 12 doubles make 4 points and an incomplete triple is not
    // counted.
    int32_t pointCount() const { return points.count / 3; }
    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    // GL_LINES over the points in pairs.
    void drawAnnotation() override;
    // Every point, a pen-up mark after every second one.
    void collectExtentPoints(SpTpolylineSET& set) override;
    SpTboxREC* annotationBox(bool& ownedByCaller) override;
    void scaleAnnotation(double factor) override;

    SpTbasicARRAY<double> points;
    int32_t coordsPerPoint = 3;
    int32_t form = 31;
};
