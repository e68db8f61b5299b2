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

// Control ids of the dialog's buttons.
enum SpTclipCONTROL : int32_t {
    kClipFlip = 1142,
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

private:
    bool alreadyCreatedAt(const double* point) const;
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
