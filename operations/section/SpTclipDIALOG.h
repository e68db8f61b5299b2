// The cross-section dialog's state and actions without its window: the plane record, the
// intersections of the plane with the model, the points and curves created from them, their
// export and Done, which adds them to the model. The window's controls call these by id.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbENTITY.h"
#include "operations/section/SectionSegments.h"
#include "operations/section/SpTclipPLANErec.h"

#include <cstdint>
#include <vector>

class SpTdbENTITY;
class SpTdbLCS;
class SpTdbMODEL;
class SpTtolerances;

// One cross-section of created points: per segment set used, its polylines (x, y, z in world
// coordinates), the occurrence's path text when it differs from the set before, and the face.
class SpToneXSECpts : public SpTrCOUNT {
public:
    struct Entry {
        std::vector<std::vector<double>> polylines;
        SpTwstr pathText;
        SpTdbENTITY* face = nullptr;
    };
    std::vector<Entry> entries;
    SpTrefHOLDER<SpTcolor> color;

    // The last point of the last polyline that has one, in the last entry that has such; false
    // when the cross-section holds no point.
    bool representativePoint(double* out) const;
};

// Control ids of the dialog's controls.
enum SpTclipCONTROL : int32_t {
    kClipSlider = 1051,
    kClipOffset = 1178,
    kClipUpdatePlane = 1186,
    kClipShowPlane = 1180,
    kClipHidePlane = 1181,
    kClipCrossSectionMode = 1182,
    kClipClippingMode = 1183,
    kClipManualUpdate = 1184,
    kClipAutomaticUpdate = 1185,
    kClipThickness = 1243,
    kClipFlip = 1142,
    kClipPlaneColor = 1148,
    kClipLinesColor = 1153,
    kClipCancel = 1177,
    kClipUpdateNow = 1149,
    kClipRemoveIntersections = 1150,
    kClipCreatePoints = 1154,
    kClipWritePoints = 1155,
    kClipCreateCurves = 1156,
    kClipWriteCurves = 1157,
    kClipRemovePoints = 1173,
    kClipRemoveCurves = 1174,
    kClipDone = 1179,
};

class SpTclipDIALOG {
public:
    // The plane through the point (or the box's centre) with the unit normal, over the box of
    // what is displayed. With a system, what leaves the dialog may be brought to its XY plane.
    SpTclipDIALOG(SpTdbMODEL* model, const SpTboxREC& displayed, const double* point, const double* normal,
                  const SpTdbLCS* system = nullptr);
    // Takes the bodies its cuts kept off the free surfaces.
    ~SpTclipDIALOG();
    SpTclipDIALOG(const SpTclipDIALOG&) = delete;
    SpTclipDIALOG& operator=(const SpTclipDIALOG&) = delete;

    // The control's action; false for an id that is no button of the dialog.
    bool pressButton(int32_t id);
    static bool hasButton(int32_t id);

    // Update Plane (and Enter): the plane to the offset field's value, or the refusal shown.
    void updatePlane();
    // The slider at a position from 0 to 100: the plane there, the offset field showing it.
    void moveSlider(int32_t position);
    // Manual (0) or Automatic Update (1); turned automatic, the intersections are updated at once.
    void setUpdateMode(int32_t mode);
    // The intersections' line width by index 0 to 5; false, nothing changed, outside that.
    bool setThickness(int32_t index);
    // The chooser without translucency from the intersections colour; a choice that differs
    // enough becomes it, and the intersections shown take it.
    void changeIntersectionsColor();
    void updateIntersections();
    void removeIntersections();
    void createPointsFromIntersections();
    void createCurvesFromIntersections();
    void writeCreatedPoints();
    void writeCreatedCurves();
    void removeCreatedPoints();
    void removeCreatedCurves();
    // Done: the created points and curves become entities of the model; true when curves were
    // added (the model changed). The dialog is finished afterwards.
    bool finishCrossSection();

    // What points and curves pass through on their way out (Done and the exports): with a
    // system and the answer Yes to its question, into the system with z made 0; else the identity.
    SpTviewMATRIX sectionOutputTransform() const;

    // Point and curve entities of the created items in the model, carried by the output
    // transform, with their colours; the number of points.
    int64_t addCreatedPointsToModel(SpTdbMODEL& target, const SpTviewMATRIX& output) const;
    void addCreatedCurvesToModel(SpTdbMODEL& target, const SpTviewMATRIX& output) const;

    bool pointsAlreadyCreated() const;
    bool curvesAlreadyCreated() const;

    SpTclipPLANErec record;
    SpTdbMODEL* model;
    // The intersections and the plane and point they were computed at.
    bool hasIntersections = false;
    std::vector<SpTclipSEGset> intersections;
    double intersectionPlane[4] = {0.0, 0.0, 1.0, 0.0};
    double intersectionPoint[3] = {0.0, 0.0, 0.0};

    std::vector<SpTrefHOLDER<SpToneXSECpts>> createdSections;
    std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>> createdCurves;
    std::vector<SpTrefHOLDER<SpTcolor>> curveColors;
    // The free surfaces that hold the body they are cut through, until the dialog closes.
    std::vector<SpTrefHOLDER<SpTdbTOPent>> clipSurfaces;
    // The system of a plane made from a point and its Z axis: origin, then x, y and z axes.
    bool hasSystem = false;
    double systemFrame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool finished = false;
    // The controls' values: the offset field, Show (0) or Hide Plane (1), Cross-Section (0) or
    // Clipping Plane (1), Manual (0) or Automatic Update (1), and the thickness index 0 to 5 of
    // "1" to "3.5".
    double offset = 0.0;
    int32_t planeShown = 0;
    int32_t clipMode = 1;
    int32_t updateMode = 0;
    int32_t thickness = 0;
    double lineWidth() const;

private:
    // The created-items item once there is something to draw.
    void showCreatedItems();
    bool alreadyCreatedAt(const double* point) const;
    // After the plane moved: the intersections again in automatic mode, else a redraw.
    void planeMoved();
    // The created points or curves in a scratch model of the model's units, written to the path
    // by its extension (DXF here, others through the program's writers); count: how many.
    bool exportAsModel(const SpTwstr& path, bool curves, const SpTviewMATRIX& output, int64_t& count) const;
    // The length scale of the model (its largest extent).
    double modelSize() const;
};

// The text file of created points: the unit line, then per cross-section (ordered by offset) its
// paths, faces and curves of "(x y z)" lines carried by the output transform; returns the number
// of points written.
int64_t writeSectionXyzText(const SpTclipDIALOG& dialog, std::string& out, double millimetresPerUnit,
                            const SpTviewMATRIX& output);
// The box of what is displayed; a run without a view has drawn nothing, so the model's own box
// stands in.
SpTboxREC displayedSectionBox();
// The DXF file of the model's planar curve entities; false when it could not be written whole.
bool writeSectionDxf(SpTdbMODEL& model, const char16_t* path);

// The model writers of the program by a file's extension (IGES, VRML, ...), filled by the
// application; null writes nothing.
extern bool (*sectionModelWriter)(SpTdbMODEL* model, const char16_t* path);
