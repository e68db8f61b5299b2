// VDA-FS statements written from model entities: numbered records, names PT1, CV1, SF1, CN1,
// FC1, LY1, GP1, power-basis data, and the marks of what each entity became.
#include "formats/vda/SpTwriteVDA.h"

#include "foundation/FileDate.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "formats/vda/PolynomialApproximation.h"
#include "formats/vda/PowerBasis.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbSHELL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int32_t kLastRecordNumber = 999999;
constexpr int32_t kReferenceBase = 1000000;
const char* const kPrefixes[7] = {"PT", "CV", "SF", "FC", "CN", "LY", "GP"};
const char* const kStars = "***********************************************************************";

// The segment boundaries of a curve as its Bezier form cuts it.
std::vector<double> curveBreakpoints(const SpTgeomBSPLcrv& curve)
{
    SpTgeomBEZcrv bezier(curve);
    std::vector<double> out;
    for (int s = 0; s < bezier.segmentCount; ++s) {
        bezier.selectSegment(s);
        if (s == 0) out.push_back(bezier.rangeStart());
        out.push_back(bezier.rangeEnd());
    }
    return out;
}

void surfaceBreakpoints(const SpTgeomBSPLsrf& surface, std::vector<double>& u, std::vector<double>& v)
{
    SpTgeomBEZsrf bezier(surface);
    u.clear();
    v.clear();
    for (int i = 0; i < bezier.uPatchCount && bezier.vPatchCount > 0; ++i) {
        bezier.selectPatch(i, 0);
        if (i == 0) u.push_back(bezier.rangeStart(0));
        u.push_back(bezier.rangeEnd(0));
    }
    for (int j = 0; j < bezier.vPatchCount && bezier.uPatchCount > 0; ++j) {
        bezier.selectPatch(0, j);
        if (j == 0) v.push_back(bezier.rangeStart(1));
        v.push_back(bezier.rangeEnd(1));
    }
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

template <class Visit>
void forEachEdgeUse(const SpTdbFACE* face, Visit visit)
{
    for (SpTpLiter<SpTdbLOOP> loops(face->loops); loops.advance();)
        for (SpTpLiter<SpTdbEDGEuse> uses = SpTdbLOOP::beginEdgeUses(loops.item()); uses.advance();)
            if (SpTdbEDGEuse* use = uses.item(); use && !use->isVertexUse()) visit(use);
}

} // namespace

std::vector<SpTdbFACE*> bodyFaces(const SpTdbBODY* body)
{
    std::vector<SpTdbFACE*> faces;
    if (!body) return faces;
    for (SpTpLiter<SpTdbSHELL> shells(body->shells); shells.advance();)
        if (shells.item())
            for (SpTpLiter<SpTdbFACE> it(shells.item()->faces); it.advance();)
                if (it.item()) faces.push_back(it.item());
    return faces;
}

bool isValidVdaName(const char* text)
{
    if (!text || !isLetter(text[0])) return false;
    size_t n = 1;
    for (; text[n]; ++n)
        if (!isLetter(text[n]) && !(text[n] >= '0' && text[n] <= '9')) return false;
    return n <= 8;
}

SpTwriteVDA::SpTwriteVDA(std::ostream* out, const SpTlengthUNITS& units) : SpTvdaLN(nullptr, out)
{
    const bool millimetres = units.base == SpTlengthUNITS::Meters && units.prefix == SpTlengthUNITS::Milli;
    if (units.isUnspecified() || millimetres) return;
    scaling = true;
    scaleFactor = units.sizeInMetres() / 0.001;
}

std::unique_ptr<SpTviewMATRIX> SpTwriteVDA::scaledTransform(const SpTviewMATRIX* transform) const
{
    if (!scaling) return transform ? std::make_unique<SpTviewMATRIX>(*transform) : nullptr;
    auto scale = std::make_unique<SpTviewMATRIX>(scaleFactor, scaleFactor, scaleFactor);
    if (transform) scale->premultiply(*transform);
    return scale;
}

void SpTwriteVDA::writeName(int32_t kind, int32_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", kPrefixes[kind], number);
    writeText(name);
}

void SpTwriteVDA::writeNewName(int32_t kind) { writeName(kind, ++counters[kind]); }

void SpTwriteVDA::writeIdName(int32_t reference)
{
    writeName(reference / kReferenceBase, reference % kReferenceBase);
}

void SpTwriteVDA::writeValue(double value)
{
    writeReal(value);
    writeSeparator();
}

void SpTwriteVDA::writeCount(int32_t value)
{
    writeInt(value);
    writeSeparator();
}

void SpTwriteVDA::endRecord()
{
    if (cursorColumn() > 0 && cursor[-1] == ',') *--cursor = 0;
    if (cursorColumn() > 0) flushLine();
}

// A value cut so that label and value stay on their one record.
void SpTwriteVDA::writeHeaderField(const char* label, const std::string& value)
{
    writeText(label);
    const int32_t room = remainingWidth() - 1;
    if (!value.empty() && room > 0) writeText(value.substr(0, static_cast<size_t>(room)).c_str());
    flushLine();
}

void SpTwriteVDA::writeHeader(const char* fileName)
{
    const auto narrow = [](const char16_t* text) {
        return text ? utf16ToUtf8(text).substr(0, 1023) : std::string();
    };
    char tag[fileVersionTagSize];
    formatFileVersionTag(tag);
    const std::tm when = fileWriteTime();
    char date[64];
    std::strftime(date, sizeof date, "%Y%m%d.%H%M%S", &when);
    const char* const plain[] = {"VDA20=HEADER/21", kStars, "VDAFS VERSION      : 2.0",
                                 "----------------- INFORMATION ABOUT THE SENDER ------------------------",
                                 "Sending company:"};
    for (const char* text : plain) writeHeaderField(text, "");
    writeHeaderField("Sender: ", narrow(defaultAuthor()));
    writeHeaderField("  telephone:", "");
    writeHeaderField("  address:", "");
    writeHeaderField("Creating system:          ", narrow(defaultApplicationName()));
    writeHeaderField("Preprocessor system:      ", tag);
    writeHeaderField("Date of creation:         ", date);
    writeHeaderField("Name of file sent:        ", fileName ? fileName : "");
    const char* const project[] = {"----------------- INFORMATION ABOUT THE PROJECT -----------------------",
                                   "Project:          ",
                                   "Object label:          ",
                                   "Variant:          ",
                                   "Confidentiality:          ",
                                   "Date of validation:          ",
                                   "----------------- INFORMATION ABOUT THE RECEPIENT ---------------------",
                                   "Receiving company:",
                                   "Name of receipient:",
                                   kStars};
    for (const char* text : project) writeHeaderField(text, "");
}

void SpTwriteVDA::writeEnd()
{
    writeText("VDA20=END");
    flushLine();
}

int32_t SpTwriteVDA::writePoint(const double* point, const SpTviewMATRIX* transform)
{
    if (counters[kVdaPoint] >= kLastRecordNumber) return -1;
    double p[3] = {point[0], point[1], point[2]};
    if (const auto m = scaledTransform(transform)) m->transformPoint(p);
    writeNewName(kVdaPoint);
    writeText(" = POINT/");
    for (double x : p) writeValue(x);
    endRecord();
    return counters[kVdaPoint];
}

void SpTwriteVDA::writeCurveData(SpTgeomBSPLcrv& source, bool zFill, const SpTviewMATRIX* transform)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> copy;
    SpTgeomBSPLcrv* curve = &source;
    if (transform) {
        copy.reset(new SpTgeomBSPLcrv(source));
        copy->transform(*transform, true);
        curve = copy.get();
    }
    const std::vector<double> breaks = curveBreakpoints(*curve);
    const int32_t p = curve->degree() + 1, dim = curve->is2D ? 2 : 3;
    const int32_t segments = static_cast<int32_t>(breaks.size()) - 1;
    if (segments < 1) {
        writeCount(0);
        return;
    }
    std::vector<double> blocks(static_cast<size_t>(p) * dim * segments);
    bezierCurveToPowerBasis(*curve, blocks.data());
    writeCount(segments);
    for (double t : breaks) writeValue(t);
    for (int32_t s = 0; s < segments; ++s) {
        writeCount(p);
        for (int32_t c = 0; c < dim; ++c) {
            double* block = &blocks[(static_cast<size_t>(s) * dim + c) * p];
            std::reverse(block, block + p);
            for (int32_t k = 0; k < p; ++k) writeValue(block[k]);
        }
        if (zFill && dim == 2)
            for (int32_t k = 0; k < p; ++k) writeValue(0.0);
    }
}

int32_t SpTwriteVDA::writeCurve(SpTgeomBSPLcrv& curve, const SpTviewMATRIX* transform)
{
    // Weights have no place in a CURVE record: a rational curve is never written as polynomial.
    if (counters[kVdaCurve] >= kLastRecordNumber || !curve.nonRational) return -1;
    if (curveBreakpoints(curve).size() < 2) return -1;
    writeNewName(kVdaCurve);
    writeText(" = CURVE/");
    writeCurveData(curve, true, scaledTransform(transform).get());
    endRecord();
    return counters[kVdaCurve];
}

int32_t SpTwriteVDA::writeSurface(SpTgeomBSPLsrf& surface, const SpTviewMATRIX* transform)
{
    if (counters[kVdaSurf] >= kLastRecordNumber || !surface.nonRational || surface.kind() == kSrfOffset) return -1;
    std::vector<double> u, v;
    surfaceBreakpoints(surface, u, v);
    if (u.size() < 2 || v.size() < 2) return -1;
    const int32_t pu = surface.degree(0) + 1, pv = surface.degree(1) + 1;
    const int32_t su = static_cast<int32_t>(u.size()) - 1, sv = static_cast<int32_t>(v.size()) - 1;
    const size_t block = static_cast<size_t>(pu) * pv;
    std::vector<double> data(block * 3 * su * sv);
    bezierSurfaceToPowerBasis(surface, data.data(), scaledTransform(transform).get());
    writeNewName(kVdaSurf);
    writeText(" = SURF/");
    writeCount(su);
    writeCount(sv);
    for (double t : u) writeValue(t);
    for (double t : v) writeValue(t);
    double* at = data.data();
    for (int32_t patch = 0; patch < su * sv; ++patch) {
        writeCount(pu);
        writeCount(pv);
        for (int32_t c = 0; c < 3; ++c, at += block) {
            std::reverse(at, at + block);
            for (size_t k = 0; k < block; ++k) writeValue(at[k]);
        }
    }
    endRecord();
    return counters[kVdaSurf];
}

SpTgeomBSPLcrv* SpTwriteVDA::edgeCurve(const SpTdbEDGE* edge) const
{
    if (polynomials) {
        const auto found = polynomials->edgeCurves.find(edge);
        if (found != polynomials->edgeCurves.end()) return found->second.get();
    }
    return edge->curve;
}

SpTgeomBSPLsrf* SpTwriteVDA::faceSurface(const SpTdbFACE* face) const
{
    if (polynomials) {
        const auto found = polynomials->faceSurfaces.find(face);
        if (found != polynomials->faceSurfaces.end() && found->second) return found->second.get();
    }
    return face->surface;
}

bool SpTwriteVDA::faceWritable(const SpTdbFACE* face) const
{
    return !face->brokenMark && !(polynomials && polynomials->invalidFaces.count(face));
}

int32_t SpTwriteVDA::writeCons(int32_t surface, SpTdbEDGEuse* use)
{
    const SpTdbEDGE* edge = use->edge();
    const auto id = edge ? m_edgeIds.find(edge) : m_edgeIds.end();
    SpTgeomBSPLcrv* curve = edge ? edgeCurve(edge) : nullptr;
    // A record that would name a record never written is left out.
    if (counters[kVdaCons] >= kLastRecordNumber || surface < 0 || id == m_edgeIds.end() || id->second < 0 || !curve)
        return -1;
    writeNewName(kVdaCons);
    writeText(" = CONS/");
    writeName(kVdaSurf, surface);
    writeSeparator();
    writeName(kVdaCurve, id->second);
    writeSeparator();
    const bool reversed = use->sense == 1;
    writeValue(reversed ? curve->rangeEnd() : curve->rangeStart());
    writeValue(reversed ? curve->rangeStart() : curve->rangeEnd());
    if (polynomials) {
        const auto pcurve = polynomials->usePcurves.find(use);
        if (pcurve != polynomials->usePcurves.end() && pcurve->second) writeCurveData(*pcurve->second, false, nullptr);
    }
    endRecord();
    return counters[kVdaCons];
}

int32_t SpTwriteVDA::writeFaceRecord(int32_t surface, SpTdbFACE* face)
{
    if (counters[kVdaFace] >= kLastRecordNumber || surface < 0) return -1;
    writeNewName(kVdaFace);
    writeText(" = FACE/");
    writeName(kVdaSurf, surface);
    writeSeparator();
    writeCount(face->loops.count());
    for (SpTpLiter<SpTdbLOOP> loops(face->loops); loops.advance();) {
        int32_t uses = 0;
        for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(loops.item()); it.advance();)
            if (it.item() && !it.item()->isVertexUse()) ++uses;
        writeCount(uses);
        for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(loops.item()); it.advance();) {
            SpTdbEDGEuse* use = it.item();
            if (!use || use->isVertexUse()) continue;
            writeName(kVdaCons, m_useIds[use]);
            writeSeparator();
            // The bounds of the whole curve, first knot first: the CONS record's own bounds say
            // which way the use runs, and a reader turns the curve once for them.
            SpTgeomBSPLcrv* curve = edgeCurve(use->edge());
            writeValue(curve->rangeStart());
            writeValue(curve->rangeEnd());
        }
    }
    endRecord();
    return counters[kVdaFace];
}

int32_t SpTwriteVDA::writeFace(SpTdbFACE* face, const SpTviewMATRIX* transform)
{
    SpTgeomBSPLsrf* surface = faceSurface(face);
    if (!surface) return -1;
    // Every boundary needs its CURVE record; a face that would lose one is not written.
    bool complete = true;
    forEachEdgeUse(face, [&](SpTdbEDGEuse* use) {
        const auto id = m_edgeIds.find(use->edge());
        if (id == m_edgeIds.end() || id->second < 0) complete = false;
    });
    if (!complete) return -1;
    const int32_t surf = writeSurface(*surface, transform);
    if (surf < 0) return -1;
    forEachEdgeUse(face, [&](SpTdbEDGEuse* use) {
        const int32_t n = writeCons(surf, use);
        if (n < 0) complete = false;
        m_useIds[use] = n;
    });
    const int32_t result = complete ? writeFaceRecord(surf, face) : -1;
    m_useIds.clear();
    return result;
}

void SpTwriteVDA::writeBodyEdges(const SpTdbBODY* body, const SpTdbFACE* face, const SpTviewMATRIX* transform)
{
    SpTdbBREPiter it;
    if (face) it.startOnFace(face);
    else it.startOnBody(body);
    while (SpTdbEDGE* edge = it.nextEdge()) {
        SpTgeomBSPLcrv* curve = edgeCurve(edge);
        m_edgeIds[edge] = curve ? writeCurve(*curve, transform) : -1;
    }
}

int32_t SpTwriteVDA::writeFreeCurve(SpTgeomBSPLcrv& curve, const SpTviewMATRIX* transform)
{
    if (curve.nonRational) return writeCurve(curve, transform);
    if (!tolerances) return -1;
    SpTtolBRACKET bracket(*tolerances);
    const double extent = std::max(tolerances->computationalAccuracy, curve.largestExtent());
    bracket.pushScale(extent);
    const double tolerance = tolerances->currentAccuracy() * extent;
    SpTrefHOLDER<SpTgeomBSPLcrv> polynomial(approximateCurvePolynomial(curve, tolerance, *tolerances, modelSize));
    return polynomial ? writeCurve(*polynomial, transform) : -1;
}

int32_t SpTwriteVDA::writeFreeSurface(SpTgeomBSPLsrf& surface, const SpTviewMATRIX* transform)
{
    if (surface.nonRational && surface.kind() != kSrfOffset) return writeSurface(surface, transform);
    if (!tolerances) return -1;
    SpTtolBRACKET bracket(*tolerances);
    const double extent = std::max(tolerances->computationalAccuracy, surface.largestExtent());
    bracket.pushScale(extent);
    const double tolerance = tolerances->currentAccuracy() * extent;
    SpTrefHOLDER<SpTgeomBSPLsrf> polynomial(approximateSurfacePolynomial(surface, tolerance, *tolerances, surfaceSize));
    return polynomial ? writeSurface(*polynomial, transform) : -1;
}

void SpTwriteVDA::writeEntity(SpTdbENTITY* entity, const SpTviewMATRIX* transform, SpTvdaWRITTENset& written)
{
    if (!entity) return;
    converted.erase(entity);
    std::vector<int32_t> list;
    const auto add = [&list](int32_t n, int32_t base) {
        if (n >= 0) list.push_back(base + n);
    };
    switch (entity->type) {
    case kTypeCurve: {
        written.insert(entity);
        if (auto* curve = static_cast<SpTdbTOPbsplCRV*>(entity)->curve) add(writeFreeCurve(*curve, transform), kReferenceBase);
        break;
    }
    case kTypeSurface: {
        progressMeter.advance(1.0);
        written.insert(entity);
        if (auto* surface = static_cast<SpTdbTOPbsplSRF*>(entity)->surface)
            add(writeFreeSurface(*surface, transform), 2 * kReferenceBase);
        break;
    }
    case kTypePoint:
        written.insert(entity);
        add(writePoint(static_cast<SpTdbTOPpt*>(entity)->point, transform), 0);
        break;
    case kTypeBody: {
        auto* body = static_cast<SpTdbBODY*>(entity);
        written.insert(entity);
        writeBodyEdges(body, nullptr, transform);
        for (SpTdbFACE* face : bodyFaces(body)) {
            written.insert(face);
            converted.erase(face);
            if (!faceWritable(face)) continue;
            const int32_t n = writeFace(face, transform);
            if (n < 0) continue;
            list.push_back(3 * kReferenceBase + n);
            converted[face] = {3 * kReferenceBase + n};
        }
        m_edgeIds.clear();
        break;
    }
    case kTypeAssembly: {
        auto* instance = static_cast<SpTdbINSTANCE*>(entity);
        written.insert(entity);
        const std::unique_ptr<SpTviewMATRIX> combined(instance->newCombinedTransform(transform));
        if (SpTrefLIST<SpTdbTOPent>* members = instance->definitionMembers())
            for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) {
                writeEntity(it.item(), combined.get(), written);
                const auto found = converted.find(it.item());
                if (found != converted.end()) list.insert(list.end(), found->second.begin(), found->second.end());
            }
        break;
    }
    case kTypeCompCrv: {
        written.insert(entity);
        auto* composite = static_cast<SpTdbCOMPOSITE*>(entity);
        for (int32_t i = 0; i < composite->segments.count; ++i)
            if (SpTdbBSPLcrv* segment = composite->segments.items[i]; segment && segment->curve)
                add(writeFreeCurve(*segment->curve, transform), kReferenceBase);
        break;
    }
    case kTypeFace: {
        auto* face = static_cast<SpTdbFACE*>(entity);
        if (face->brokenMark) break;
        written.insert(face);
        SpTdbBODY* body = face->getBody();
        if (body && bodyFaces(body).size() == 1) written.insert(body);
        writeBodyEdges(nullptr, face, transform);
        if (faceWritable(face)) add(writeFace(face, transform), 3 * kReferenceBase);
        m_edgeIds.clear();
        break;
    }
    default:
        break;
    }
    if (!list.empty()) converted[entity] = std::move(list);
}

void SpTwriteVDA::writeSet(const std::vector<SpTdbENTITY*>& entities, const char* name)
{
    if (std::none_of(entities.begin(), entities.end(), [](SpTdbENTITY* e) { return e != nullptr; })) return;
    std::string setName = name ? std::string(name).substr(0, 511) : std::string();
    if (!isValidVdaName(setName.c_str())) {
        writeNewName(kVdaSet);
        setName = std::string(kPrefixes[kVdaSet]) + std::to_string(counters[kVdaSet]);
    } else {
        writeText(setName.c_str());
    }
    writeText(" = BEGINSET");
    flushLine();
    SpTvdaWRITTENset written;
    const auto pass = [&](auto wanted) {
        for (SpTdbENTITY* e : entities)
            if (e && wanted(e) && !written.count(e)) writeEntity(e, nullptr, written);
    };
    pass([](SpTdbENTITY* e) { return e->type == kTypeAssembly && static_cast<SpTdbINSTANCE*>(e)->topLevel; });
    pass([](SpTdbENTITY* e) { return e->type == kTypeAssembly && !static_cast<SpTdbINSTANCE*>(e)->topLevel; });
    pass([](SpTdbENTITY* e) { return e->type != kTypeAssembly && e->type != kTypeGroup && e->type != kTypeFace; });
    pass([](SpTdbENTITY* e) { return e->type == kTypeFace; });
    writeText(setName.c_str());
    writeText(" = ENDSET");
    flushLine();
}

void SpTwriteVDA::writeGroup(SpTdbGROUP& group)
{
    std::vector<int32_t> values;
    for (int32_t i = 0; i < group.members.count; ++i) {
        const auto found = converted.find(group.members.items[i]);
        if (found == converted.end()) continue;
        for (int32_t v : found->second)
            if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
    }
    if (values.empty()) return;
    const char* name = group.getNameNarrow();
    if (isValidVdaName(name)) writeText(name);
    else writeNewName(kVdaGroup);
    writeText(" = GROUP/");
    writeInt(static_cast<int32_t>(values.size()));
    writeSeparator();
    for (size_t i = 0; i < values.size(); ++i) {
        writeIdName(values[i]);
        if (i + 1 < values.size()) writeSeparator();
    }
    flushLine();
}
