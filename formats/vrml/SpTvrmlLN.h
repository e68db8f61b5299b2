// The VRML text writer: indented blocks of nodes and lists, numbers, the file header, the node
// blocks the model writers compose (shapes, coordinates, normals, points, line sets, instance
// transforms), DEF and USE names and the information comments.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTtextLINE.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

class SpTcolor;
class SpTdbENTITY;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTviewMATRIX;
class SpTpolyMESH;
struct SpTdbNAMEref;
struct SpTvecARRAY;

// Text of DEF names: the legal identifier of an entity's name, and whether the name is usable as
// it stands (nothing dropped or changed, not a reserved word).
std::string vrmlLegalName(const char16_t* name, bool& unchanged);

class SpTvrmlLN : public SpTbasicLINE {
public:
    explicit SpTvrmlLN(std::ostream* out);
    ~SpTvrmlLN() override;

    // Indents one blank per open block and starts comment lines with "# ". Lines are not flushed
    // to the disk one by one: the stream is flushed once at the end of the file.
    void flushLine() override;

    // "%#.10G" without trailing zeros (1. 0.5 1.E-20), then a blank.
    void writeReal(double value);
    void writeIndex(int32_t value);
    void writeColor(const SpTcolor* color);
    void writeTriple(const double* p);
    // The label's text, then the value: the fields of the information comments.
    void labelledTriple(const char* label, const double* p);
    void labelledReal(const char* label, double value);
    // A point scaled by the length factor.
    void writeScaledPoint(const double* p);

    void openNode(const char* name);
    void openList(const char* name);
    void fieldName(const char* name);
    void close();
    void closeAll();
    bool holdsText() const { return cursor != text; }
    int32_t openBlocks() const { return brackets.count; }

    // The header and the blocks that stay open until closeAll. With meters set the units become
    // metres and the length factor the size of a model unit in metres.
    void writeHeader(const char16_t* fileName, SpTlengthUNITS& units, bool meters);
    void openGroup();
    void closeGroup();
    void writeCoordinateBlock(const double* points, int32_t count, const SpTviewMATRIX* matrix);
    void writeNormalBlock(const double* normals, int32_t count, const SpTviewMATRIX* matrix);
    void writeAppearance(const SpTcolor* color, bool transparency);
    void writeMaterial1(const SpTcolor* color);
    void openLineShape(const SpTcolor* color);
    void openPointShape(const SpTcolor* color);
    void writePoint(const SpTcolor* color, const double* point, const SpTviewMATRIX* matrix);
    // One normal per vertex.
    void writeMeshShape(const SpTpolyMESH& mesh, const SpTvecARRAY& normals, const SpTviewMATRIX* matrix,
                        const SpTcolor* color);
    // Points with break markers (x = the largest double) between the lines.
    void writeBrokenPolyline(const SpTcolor* color, const std::vector<double>& points, const SpTviewMATRIX* matrix);
    // coordIndex 0 .. n-1 then -1.
    void writeRunIndexList(int32_t n);

    // DEF names: a DEF is made pending for an entity and written right before the next node the
    // writer opens; an entity that opens no node gets none. The name is recorded only once it
    // is written, so USE never names a node that is not in the file.
    void setPendingDef(SpTdbENTITY* entity) { pendingDef = entity; }
    void clearPendingDef() { pendingDef = nullptr; }
    // A DEF that USE may name: not one written inside a drawing's placed view, whose node holds
    // the entity flattened onto the sheet.
    bool hasDef(const SpTdbENTITY* entity) const
    {
        auto found = defNames.find(entity);
        return found != defNames.end() && !found->second.placed;
    }
    // DEF names written while set are never named by USE.
    void setPlacing(bool on) { placing = on; }
    void writeUse(const SpTdbENTITY* entity);
    // The DEF names made for this file are released from the model's name registry.
    void releaseDefNames();

    void writeInfoComment(SpTdbENTITY* entity, const SpTviewMATRIX* matrix, SpTtolerances& tol);
    void openInstanceTransform(const SpTdbTOPent* instance);
    void closeInstanceTransform() { close(); }

    SpTdbMODEL* model = nullptr;
    int32_t version = 2;
    double lengthFactor = 1.0;
    bool splineData = false;
    bool writeEdges = false;
    // Instances written once per definition with DEF/USE.
    bool assemblyOutput = false;
    // Off: bodies write their faces on the calling thread, in walk order.
    bool useThreads = true;

private:
    struct DefName {
        std::string text;
        SpTdbNAMEref* registered = nullptr;
        bool placed = false;
    };
    void emitPendingDef();
    const std::string& defNameOf(SpTdbENTITY* entity);
    void writeLight();
    void writeViewBlocks();
    void writeCurveInfo(SpTdbENTITY* entity, const SpTviewMATRIX* matrix, SpTtolerances& tol);
    void writeSurfaceInfo(SpTdbENTITY* entity, const SpTviewMATRIX* matrix, SpTtolerances& tol);
    void writeCommentText(const std::string& text);
    void writeSplineData(const SpTgeomBSPLsrf& surface, const SpTviewMATRIX* matrix);

    SpTbasicARRAY<int32_t> brackets{10};
    bool afterField = false;
    bool comment = false;
    bool placing = false;
    SpTdbENTITY* pendingDef = nullptr;
    std::unordered_map<const SpTdbENTITY*, DefName> defNames;
    // A flushed line with its indentation, handed to the stream in one write.
    std::string lineOut;
};
