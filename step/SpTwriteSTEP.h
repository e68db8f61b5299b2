// The STEP writer: one exchange file written in a single pass, its HEADER section and end, the
// instance numbers handed to each DATA record, and the entry that writes a file through a
// temporary so that a failed write leaves the earlier file as it was.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <unordered_map>

#include <vector>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "modeldb/EntityNames.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "step/SpTstepLN.h"
#include "step/SpTstepPRESNent.h"
#include "step/SpTwritePRESstyleASS.h"

class SpTcirCONE;
class SpTcirCYLINDER;
class SpTcircle;
class SpTdbCOMPOSITE;
class SpTdbENTITY;
class SpTdbMODEL;
class SpTdbTOPbsplCRV;
class SpTdbTOPbsplSRF;
class SpTellipse;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTlengthUNITS;
class SpTline;
class SpTplane;
class SpTrevolveSRF;
class SpTsphere;
class SpTstepNAMEtable;
class SpTtorus;

// The records written for one product; 0 where nothing was written.
class SpTshapeDEFinfo : public SpTrCOUNT {
public:
    SpTshapeDEFinfo() = default;
    // Copies the numbers and appends both arrays.
    SpTshapeDEFinfo(const SpTshapeDEFinfo& other);
    SpTshapeDEFinfo& operator=(const SpTshapeDEFinfo&) = delete;

    bool isWritten() const { return representationId != 0 || usageIds.count > 0; }

    int32_t placementId = 0;
    int32_t representationId = 0;
    int32_t definitionId = 0;
    int32_t productId = 0;
    int32_t sourcedFormationId = 0;
    int32_t formationId = 0;
    SpTbasicARRAY<int32_t> usageIds{10};
    // Not owned: the instance of each usage, in the order of usageIds.
    SpTbasicARRAY<SpTdbENTITY*> usageInstances{10};
};

// The model entities a write walks, sorted by what they become; the lists hold no references.
struct SpTstepWRITElists {
    // Bodies that are not solids, polygon meshes with open edges.
    SpTgenLIST<SpTdbENTITY*> openShells;
    // Solid bodies and closed polygon meshes.
    SpTgenLIST<SpTdbENTITY*> solids;
    SpTgenLIST<SpTdbENTITY*> instances;
    // Free curves, surfaces, points and composite curves.
    SpTgenLIST<SpTdbENTITY*> geometry;
};

constexpr int32_t stepProtocolAp203 = 203;
constexpr int32_t stepProtocolAp214 = 214;

class SpTwriteSTEP : public SpTstepLN {
public:
    // Loads the name table from "stepschema" of the program folder, or from schemaPath.
    SpTwriteSTEP(std::ostream* out, int32_t protocol, const char* schemaPath = nullptr);
    ~SpTwriteSTEP() override;
    SpTwriteSTEP(const SpTwriteSTEP&) = delete;
    SpTwriteSTEP& operator=(const SpTwriteSTEP&) = delete;

    bool loadNameTable(const char* schemaPath);

    // The number of the next DATA record; each record takes one, so numbers have no gaps.
    int32_t takeInstance() { return static_cast<int32_t>(nextInstance++); }

    // Time stamp, FILE_NAME text and length uncertainty, then the HEADER section. The model
    // may be null (no name, no extent).
    void beginFile(SpTdbMODEL* model, const char16_t* outputPath);
    void writeHeaderSection();
    void endFile();

    // Application context, protocol definition, product context, product, formation, definition
    // context, definition and its shape; fills the record and answers the definition shape.
    int32_t writeProductDefinition(const char16_t* productName, SpTshapeDEFinfo& record);
    // Units, uncertainty and the geometric context of one shape representation in the model's
    // length units (a null model: unspecified units); answers the context.
    int32_t writeRepresentationContext(SpTdbMODEL* model);
    int32_t writeRepresentationContext(const SpTlengthUNITS& units);
    // The two context records an AP214 file without any product ends with.
    void writeEmptyFileContext();

    // ---- points, directions and placements ----
    int32_t writeCartesianPoint(const double* point, bool threeD = true);
    int32_t writeDirection(const double* direction);
    // DIRECTION, then VECTOR with the magnitude.
    int32_t writeVector(const double* direction, double magnitude);
    int32_t writeAxis1Placement(const double* location, const double* axis);
    int32_t writeAxis2Placement3D(const double* location, const double* axis, const double* refDirection);

    // ---- model curves; each answers the record that stands for the curve ----
    // closed: 1 closed, 0 open, anything else undetermined (.U.). Without trim a recognised line,
    // circle or ellipse is written whole; with it as a TRIMMED_CURVE unless the curve is whole.
    int32_t writeCurve(SpTgeomBSPLcrv& curve, const char16_t* name, int32_t closed, bool trim, bool cubicCircles);
    // Always a B-spline of two coordinates per control point, closed .U..
    int32_t writeParameterCurve(SpTgeomBSPLcrv& curve, const char16_t* name);
    // A free curve of the model, named after it, trimmed.
    int32_t writeCurveEntity(SpTdbTOPbsplCRV& entity, int32_t closed);
    int32_t writeCompositeCurve(SpTdbCOMPOSITE& composite);
    int32_t writeBsplineCurve(SpTgeomBSPLcrv& curve, bool threeD, const char16_t* name, int32_t closed);
    int32_t writeRationalBsplineCurve(SpTgeomBSPLcrv& curve, bool threeD, const char16_t* name, int32_t closed);
    // 0 when the arc is degenerate (the caller writes a B-spline then).
    int32_t writeLine(SpTgeomBSPLcrv& curve, const SpTline& line, const char16_t* name, bool trim);
    int32_t writeCircle(SpTgeomBSPLcrv& curve, const SpTcircle& circle, const char16_t* name, int32_t closed,
                        bool trim);
    int32_t writeEllipse(SpTgeomBSPLcrv& curve, const SpTellipse& ellipse, const char16_t* name, int32_t closed,
                         bool trim);
    int32_t writeTrimmedCurve(int32_t basis, const char16_t* name, double t1, double t2);

    // ---- model surfaces; reversed tells whether the written normal runs against the model's ----
    int32_t writeSurface(SpTgeomBSPLsrf& surface, const char16_t* name, bool planesOnly, bool& reversed);
    // A face's surface, written once per conversion frame: later calls answer the first record
    // and its reversed flag.
    int32_t writeSharedSurface(SpTgeomBSPLsrf& surface, bool planesOnly, bool& reversed);
    // A free surface of the model, named after it, always as a B-spline (or an offset of one).
    int32_t writeSurfaceEntity(SpTdbTOPbsplSRF& entity);
    int32_t writeBsplineSurface(SpTgeomBSPLsrf& surface, const char16_t* name);
    int32_t writeRationalBsplineSurface(SpTgeomBSPLsrf& surface, const char16_t* name);
    int32_t writePlane(const SpTplane& plane, const char16_t* name);
    int32_t writeCylinder(const SpTcirCYLINDER& cylinder, SpTgeomBSPLsrf& surface, const char16_t* name);
    int32_t writeCone(const SpTcirCONE& cone, SpTgeomBSPLsrf& surface, const char16_t* name);
    int32_t writeSphere(const SpTsphere& sphere, SpTgeomBSPLsrf& surface, const char16_t* name);
    int32_t writeTorus(const SpTtorus& torus, SpTgeomBSPLsrf& surface, const char16_t* name);
    int32_t writeDegenerateTorus(const SpTtorus& torus, SpTgeomBSPLsrf& surface, const char16_t* name);
    // 0 without a profile.
    int32_t writeRevolution(const SpTrevolveSRF& revolution, const char16_t* name);

    // Whether a byte written so far, or the last flush, was refused by the stream.
    bool streamFailed() const;

    uint32_t nextInstance = 1;
    SpTstepWRITElists lists;
    bool nameTableLoaded = false;
    int32_t protocol;
    std::tm writeTime{};
    SpTwstr fileName;
    double lengthUncertainty = 0;
    // The products written for the top-level geometry, open-shell and solid groups.
    SpTshapeDEFinfo geometryShape;
    SpTshapeDEFinfo openShellShape;
    SpTshapeDEFinfo solidShape;
    // The shape representation being written; not owned.
    SpTshapeDEFinfo* currentShape = nullptr;
    // Per top-level instance written, the products written for its tree; the records are
    // released by their owners, not here.
    std::vector<std::vector<SpTshapeDEFinfo*>> instanceProducts;
    // The one placement of every assembly usage; 0 until written.
    int32_t assemblyPlacement = 0;
    // The management records every product shares; 0 until written.
    int32_t securityClassificationId = 0;
    int32_t approvalId = 0;
    int32_t dateAndTimeId = 0;
    int32_t personOrganizationId = 0;
    // AP214 presentation: styled items and layer assignments, written at the file's end.
    SpTbasicARRAY<int32_t> styledItemIds{20};
    std::vector<std::unique_ptr<SpTstepPRESNlayerASS>> layerAssignments;
    // The style chains written per colour (colours live as long as the program's table).
    std::unordered_map<const SpTcolor*, SpTwritePRESstyleASS> colourStyles;
    // Names of the part definitions the writer makes for its own use, and those definitions.
    SpTdbNAMEregistry tempNames;
    std::vector<SpTrefHOLDER<SpTdbINSTgroup>> tempPartDefinitions;

    // Surfaces of faces written in the current body, negated when written reversed; the body
    // writer clears it when the body is done.
    std::unordered_map<const SpTgeomBSPLsrf*, int32_t> sharedSurfaceIds;

private:
    std::unique_ptr<SpTstepNAMEtable> names;
};

// The curve_form and surface_form enumerations of a model curve's or surface's form number.
const char* bsplineCurveFormText(int32_t form);
const char* bsplineSurfaceFormText(int32_t form);

// "Quarvex_v23.0": the preprocessor version of FILE_NAME and the header comment.
SpTstr stepWriterVersionText();

// Writes path through a temporary in its folder: the writer is made over it, body fills it
// (beginFile to endFile), and the temporary replaces path only when body answered true and
// every byte reached the disk. Logs and answers false when the file cannot be opened, the name
// table is missing (nothing written), or the write failed; path is then left as it was.
bool writeStepFileSafely(const char16_t* path, int32_t protocol, const std::function<bool(SpTwriteSTEP&)>& body,
                         const char* schemaPath = nullptr);
