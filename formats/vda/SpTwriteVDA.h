// The VDA-FS record writer: header, POINT, CURVE, SURF, CONS, FACE, BEGINSET/ENDSET, GROUP and
// END statements in numbered 80-column records, lengths in millimetres, B-splines written as
// power-basis segments and patches.
#pragma once
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTrCOUNT.h"
#include "formats/vda/SpTvdaLN.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SpTdbBODY;
class SpTdbEDGE;
class SpTdbEDGEuse;
class SpTdbENTITY;
class SpTdbFACE;
class SpTdbGROUP;
class SpTdbTOPent;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTviewMATRIX;

// Polynomial replacements prepared for the bodies of one export: an edge's 3-D curve (null when
// its approximation failed), a use's parameter-space curve along the use, a face's surface, and
// the faces that have no usable polynomial form.
struct SpTvdaPOLYNOMIALS {
    std::unordered_map<const SpTdbEDGE*, SpTrefHOLDER<SpTgeomBSPLcrv>> edgeCurves;
    std::unordered_map<const SpTdbEDGEuse*, SpTrefHOLDER<SpTgeomBSPLcrv>> usePcurves;
    std::unordered_map<const SpTdbFACE*, SpTrefHOLDER<SpTgeomBSPLsrf>> faceSurfaces;
    std::unordered_set<const SpTdbFACE*> invalidFaces;
    std::unordered_set<const SpTdbBODY*> preparedBodies;
};

// Record kinds; the reference values of the first four are kind x 1000000 + number.
enum SpTvdaKIND : int32_t { kVdaPoint = 0, kVdaCurve = 1, kVdaSurf = 2, kVdaFace = 3, kVdaCons = 4, kVdaSet = 5,
                            kVdaGroup = 6 };

using SpTvdaWRITTENset = std::unordered_set<const SpTdbENTITY*>;

// The faces of a body, shell after shell.
std::vector<SpTdbFACE*> bodyFaces(const SpTdbBODY* body);

// At most 8 characters, a letter first, letters and digits after.
bool isValidVdaName(const char* text);

class SpTwriteVDA : public SpTvdaLN {
public:
    SpTwriteVDA(std::ostream* out, const SpTlengthUNITS& units);

    void writeHeader(const char* fileName);
    void writeSet(const std::vector<SpTdbENTITY*>& entities, const char* name);
    void writeGroup(SpTdbGROUP& group);
    void writeEnd();
    void writeEntity(SpTdbENTITY* entity, const SpTviewMATRIX* transform, SpTvdaWRITTENset& written);
    int32_t writePoint(const double* point, const SpTviewMATRIX* transform);
    int32_t writeCurve(SpTgeomBSPLcrv& curve, const SpTviewMATRIX* transform);
    int32_t writeSurface(SpTgeomBSPLsrf& surface, const SpTviewMATRIX* transform);
    int32_t writeFace(SpTdbFACE* face, const SpTviewMATRIX* transform);
    int32_t writeCons(int32_t surface, SpTdbEDGEuse* use);
    int32_t writeFaceRecord(int32_t surface, SpTdbFACE* face);
    void writeCurveData(SpTgeomBSPLcrv& curve, bool zFill, const SpTviewMATRIX* transform);
    // The transform followed by the millimetre scale; null when neither applies.
    std::unique_ptr<SpTviewMATRIX> scaledTransform(const SpTviewMATRIX* transform) const;
    void writeNewName(int32_t kind);
    void writeName(int32_t kind, int32_t number);
    void writeIdName(int32_t reference);

    bool scaling = false;
    double scaleFactor = 1.0;
    int32_t counters[7] = {0, 0, 0, 0, 0, 0, 0};
    // Prepared replacements (none: every curve and surface is taken as it stands).
    SpTvdaPOLYNOMIALS* polynomials = nullptr;
    SpTtolerances* tolerances = nullptr;
    // Length scales of the closest-point searches of free curves and free surfaces.
    double modelSize = 1.0;
    double surfaceSize = 1.0;
    // The records that represent each written entity, by its last write.
    std::unordered_map<const SpTdbENTITY*, std::vector<int32_t>> converted;

private:
    void endRecord();
    void writeValue(double value);
    void writeCount(int32_t value);
    void writeHeaderField(const char* label, const std::string& value);
    SpTgeomBSPLcrv* edgeCurve(const SpTdbEDGE* edge) const;
    SpTgeomBSPLsrf* faceSurface(const SpTdbFACE* face) const;
    bool faceWritable(const SpTdbFACE* face) const;
    void writeBodyEdges(const SpTdbBODY* body, const SpTdbFACE* face, const SpTviewMATRIX* transform);
    int32_t writeFreeCurve(SpTgeomBSPLcrv& curve, const SpTviewMATRIX* transform);
    int32_t writeFreeSurface(SpTgeomBSPLsrf& surface, const SpTviewMATRIX* transform);
    std::unordered_map<const SpTdbEDGE*, int32_t> m_edgeIds;
    std::unordered_map<const SpTdbEDGEuse*, int32_t> m_useIds;
};
