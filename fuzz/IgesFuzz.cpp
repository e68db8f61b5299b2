// libFuzzer entry point of the IGES reader: the input is read from memory as a whole file into a
// file context and converted into a scratch model, its tail goes through the entity-count
// estimate, its surfaces are evaluated and measured, and the line reader's tokens run over it as
// parameter data; any outcome but a crash, a leak or a hang is fine.
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/TranslatorOptions.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesLN.h"
#include "iges/SpTigesSURFACES.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Enough token reads to walk a small file; every read consumes input or throws.
constexpr int kMaxTokens = 2000;

void readTokens(const std::string& text)
{
    std::istringstream in(text);
    SpTigesLN reader(&in, nullptr, nullptr);
    reader.expectedSection = 'P';
    try {
        reader.readLine();
    } catch (const SpTigesSKIPthrow&) {
    } catch (const SpTigesENDIOthrow&) {
        return;
    }
    for (int i = 0; i < kMaxTokens; ++i) {
        try {
            int32_t n = 0;
            double x = 0;
            SpTstr s;
            switch (i % 4) {
            case 0: reader.readInt(n); break;
            case 1: reader.readReal(x); break;
            case 2: reader.readString(s); break;
            default: reader.readPointer(i % 8 == 3); break;
            }
            if (*reader.cursor == reader.recordDelimiter) reader.skipRecord(0);
        } catch (const SpTigesSKIPthrow&) {
            try {
                reader.skipRecord(0);
            } catch (const SpTigesENDIOthrow&) {
                return;
            }
        } catch (const SpTigesENDIOthrow&) {
            return;
        }
    }
}

// Slot 14 without loops, slot 10 along a diagonal of the unit square, and the exact mappings of
// 120 and 122 with whatever curve the file holds first.
void mapCurvesOn(SpTigesAsrf& s, SpTigesAcrv* curve)
{
    SpTbasicARRAY<SpTdbLOOP*> noLoops;
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(s.modelBsplinePatch(noLoops));
    const double a[2] = {0.1, 0.2}, b[2] = {0.9, 0.7};
    SpTrefHOLDER<SpTgeomBSPLcrv> diagonal(makeLineBspline(a, b, 2, 2, false));
    SpTrefLIST<SpTgeomBSPLcrv> out;
    s.modelCurvesFromParamCurve(*diagonal, out, patch.get());
    if (!curve || !patch) return;
    if (s.typeNumber == 120) static_cast<SpTigesSURFACEofREVOLUTION&>(s).mapParamCurveToBspline(*curve, *patch, out);
    if (s.typeNumber == 122) static_cast<SpTigesTABULATEDcylinder&>(s).mapParamCurveToBspline(*curve, *patch, out);
}

// Every surface answers its evaluation, sizes and B-spline form whatever its record held.
void exerciseSurfaces(SpTigesFILEctx& context)
{
    SpTigesAcrv* firstCurve = nullptr;
    for (SpTigesAent* e : context.entities)
        if (e && e->isCurve() && !firstCurve) firstCurve = static_cast<SpTigesAcrv*>(e);
    for (SpTigesAent* e : context.entities) {
        if (!e || !e->isSurface()) continue;
        auto* s = static_cast<SpTigesAsrf*>(e);
        isAnalyticSurfaceEntity(s);
        s->keepsParamAsBspline();
        s->isSimpleSurface();
        s->interpolationSize();
        s->paramLength(0);
        s->paramLength(1);
        for (double u : {0.0, 0.5, 1.0}) {
            const double uv[2] = {u, 1.0 - u};
            double out[9];
            s->evalInModel(uv, 1, out);
        }
        SpTrCOUNT::release(s->modelBsplineSurface());
        e->validateReferences();
        mapCurvesOn(*s, firstCurve);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The conversions reach the closest points and fits through the algorithms' hooks.
    static const bool hooked = (installAlgorithmHooks(), installIgesGeometryHooks(), true);
    (void)hooked;
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        const std::string_view tail = std::string_view(text).substr(text.size() > 410 ? text.size() - 410 : 0);
        SpTigesFILEctx context(in, u"fuzz.igs", estimateFromTail(tail, int64_t(size)));
        context.summary.write(msgLog, context.fileName.buffer);
        for (SpTigesAent* e : context.entities)
            if (e) e->entityName();
        exerciseSurfaces(context);
        if (!context.failed) {
            SpTdbMODEL scratch;
            const std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made(convertIgesFile(&scratch, context, nullptr));
        }
    }
    readTokens(text);
    translatorOptions.sendingSystemCode = 0;
    translatorOptions.senderCompanionFlag = false;
    msgLog = saved;
    return 0;
}
