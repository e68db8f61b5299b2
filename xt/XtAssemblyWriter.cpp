// Assembly placements for the XT writer.
#include "xt/XtAssemblyWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "iges/SpTigesLEVELtable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdrawPATH.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/XtBodyWriter.h"
#include "xt/XtLooseGeometry.h"
#include "xt/XtNodeBuilder.h"

namespace {

// Decomposition tolerances: scale 0.001, shear and angle 0.001 degree in radians.
constexpr double kScaleTolerance = 0.001;
constexpr double kAngleTolerance = 1.7453292519943296e-05;
// Scale factors, and rotation elements against the identity, count as equal this close.
constexpr double kSameValue = 1e-8;

bool same(double a, double b) { return a - b > -kSameValue && a - b < kSameValue; }

} // namespace

void setXtTransformFromMatrix(SpTxtXFORM& xform, const SpTviewMATRIX& matrix, const SpTviewMATRIX* scale)
{
    SpTmatrixPARTS parts;
    const int16_t found = matrix.decomposeToView(&parts, kScaleTolerance, kAngleTolerance, kAngleTolerance);
    // A matrix that does not decompose is written as it stands, as a general transform.
    const int16_t flags = found < 0 ? int16_t(kMatSheared) : found;
    int32_t flag = 0;
    if (flags & kMatTranslated) flag |= kXformTranslated;
    if (flags & kMatReflected) flag |= kXformReflected;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) xform.rotationMatrix[i][j] = matrix.m[i][j];
    const double unit = scale ? scale->m[0][0] : 1.0;
    for (int j = 0; j < 3; ++j) xform.translationVector[j] = matrix.m[3][j] * unit;
    xform.scale = 1.0;
    const bool scaled = (flags & kMatScaled) != 0;
    if ((flags & (kMatSheared | kMatProjective)) ||
        (scaled && !(same(parts.scale[0], parts.scale[1]) && same(parts.scale[1], parts.scale[2]))))
        flag |= kXformGeneral;
    if (scaled) {
        flag |= kXformScaled;
        xform.scale = (parts.scale[0] + parts.scale[1] + parts.scale[2]) / 3.0;
        for (auto& row : xform.rotationMatrix)
            for (double& e : row) e /= xform.scale;
        for (double& t : xform.translationVector) t /= xform.scale;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!same(xform.rotationMatrix[i][j], i == j ? 1.0 : 0.0)) flag |= kXformRotated;
    xform.flag = flag;
}

namespace {

using XtAssembly = SpTxtOUT<SpTxtASSEMBLY>;
using XtInstance = SpTxtOUT<SpTxtINSTANCE>;
using XtBody = SpTxtOUT<SpTxtBODY>;

bool holdsInstance(const SpTdbINSTgroup& definition)
{
    for (SpTpLiter<SpTdbTOPent> it(definition.members); it.advance();)
        if (it.item() && it.item()->type == kTypeAssembly) return true;
    return false;
}

bool isXtItem(const SpTdbTOPent& m)
{
    return m.type == kTypeBody || m.type == kTypeCurve || m.type == kTypeSurface || m.type == kTypeCompCrv;
}

// The definition's one item when it holds exactly one an XT file can hold (a composite curve of
// at most one segment counts as one).
SpTdbTOPent* singleItem(const SpTdbINSTgroup& definition)
{
    SpTdbTOPent* item = nullptr;
    for (SpTpLiter<SpTdbTOPent> it(definition.members); it.advance();) {
        SpTdbTOPent* m = it.item();
        if (!m || !isXtItem(*m)) continue;
        if (item) return nullptr;
        if (m->type == kTypeCompCrv && static_cast<SpTdbCOMPOSITE*>(m)->segments.count > 1) return nullptr;
        item = m;
    }
    return item;
}

// One assembly file's conversion: every definition and body once, instances numbered by the
// assembly that holds them.
class AssemblyConversion {
public:
    AssemblyConversion(SpTxtFILEcontext& c, const SpTviewMATRIX* s) : context(c), builder(c, toleranceSettings), scale(s) {}

    void convert(SpTdbINSTANCE& top)
    {
        auto* root = new XtAssembly();
        context.placeNode(root, 1);
        context.pushAssembly(root);
        SpTdrawPATH path(std::max(top.getNestingDepth(0), 1));
        path.push(&top);
        if (top.definition) convertMembers(*root, *top.definition, top.instanceTransform(), top.getColor(), path);
        name(root->attributesFeatures, root, top.getName());
        context.popAssembly();
    }

private:
    // Assembly attributes are numbered by the assembly and listed in it, not in the last body.
    void name(SpTxtPTR& chain, SpTxtENTITY* owner, const char16_t* text)
    {
        SpTxtBODY* body = context.currentBody;
        context.currentBody = nullptr;
        builder.addName(chain, owner, text);
        context.currentBody = body;
    }

    XtInstance* newInstance(XtAssembly& holder)
    {
        auto* instance = builder.make<XtInstance>();
        instance->links.nodeId = context.nextAssemblyId();
        instance->links.owner = &holder;
        auto* last = lastInstance[&holder];
        if (last) {
            last->nextInPart.setNode(instance);
            instance->links.previous = last;
        } else {
            holder.subInstance.setNode(instance);
        }
        lastInstance[&holder] = instance;
        return instance;
    }

    // The instance places the part, after the part's earlier instances.
    void place(XtInstance& instance, SpTxtENTITY* part, XtOutLinks& partLinks)
    {
        instance.part.setNode(part);
        auto& last = lastPlacing[part];
        if (last) {
            last->links.nextOfType = &instance;
            instance.links.previousOfType = last;
        } else {
            partLinks.firstPlacing = &instance;
        }
        last = &instance;
    }

    void setTransform(XtInstance& instance, const SpTviewMATRIX* matrix)
    {
        if (!matrix || isIdentityMatrix(4, &matrix->m[0][0])) return;
        auto* xform = builder.make<SpTxtOUT<SpTxtXFORM>>();
        xform->links.nodeId = context.nextAssemblyId();
        xform->links.owner = &instance;
        setXtTransformFromMatrix(*xform, *matrix, scale);
        instance.transform.setNode(xform);
    }

    // Each model entity is converted once per file; later placings reuse its body.
    template <class Convert>
    XtBody* once(const SpTdbENTITY& entity, Convert&& convert)
    {
        auto [it, fresh] = converted.try_emplace(&entity, nullptr);
        if (!fresh) return it->second;
        context.currentBody = lastBody;
        XtBody* made = convert();
        lastBody = context.currentBody;
        context.currentBody = nullptr;
        context.appendNode(made);
        it->second = made;
        return made;
    }

    XtBody* bodyOnce(SpTdbBODY& body, const SpTcolor* colour, const char16_t* nameOverride)
    {
        return once(body, [&] { return modelBodyToXt(body, builder, scale, colour, nameOverride); });
    }

    XtBody* curveOnce(const SpTdbENTITY& entity, SpTgeomBSPLcrv* curve, const SpTcolor* colour, const SpTdrawPATH* path)
    {
        return once(entity, [&] { return curveToXtWireBody(entity, curve, builder, scale, colour, path); });
    }

    XtBody* surfaceOnce(SpTdbTOPbsplSRF& surface, const SpTcolor* colour, const SpTdrawPATH& path)
    {
        return once(surface, [&] { return surfaceToXtSheetBody(surface, builder, scale, colour, &path); });
    }

    // A composite's segment: its wire body coloured by the composite (on the path, else its own
    // colour, else the inherited one) unless the segment has a colour of its own.
    XtBody* segmentOnce(const SpTdbCOMPOSITE& composite, int32_t i, const SpTcolor* colour, const SpTdrawPATH& path)
    {
        SpTdbBSPLcrv* segment = composite.segments[i];
        if (!segment) return nullptr;
        const SpTcolor* own = xtOwnColour(composite, &path);
        return curveOnce(*segment, segment->curve, own ? own : colour, nullptr);
    }

    // The body a part's one item gives, converted once; null for none.
    XtBody* singleItemOnce(SpTdbTOPent& item, const SpTcolor* colour, const char16_t* nameOverride, const SpTdrawPATH& path)
    {
        switch (item.type) {
        case kTypeBody: return bodyOnce(static_cast<SpTdbBODY&>(item), colour, nameOverride);
        case kTypeSurface: return surfaceOnce(static_cast<SpTdbTOPbsplSRF&>(item), colour, path);
        case kTypeCurve: {
            auto& curve = static_cast<SpTdbTOPbsplCRV&>(item);
            return curveOnce(curve, curve.curve, colour, &path);
        }
        case kTypeCompCrv: {
            auto& composite = static_cast<SpTdbCOMPOSITE&>(item);
            return composite.segments.count > 0 ? segmentOnce(composite, 0, colour, path) : nullptr;
        }
        default: return nullptr;
        }
    }

    void convertMembers(XtAssembly& holder, SpTdbINSTgroup& definition, const SpTviewMATRIX* matrix, SpTcolor* colour,
                        SpTdrawPATH& path)
    {
        if (!holdsInstance(definition)) {
            convertPartMembers(holder, definition, matrix, colour, path);
            return;
        }
        for (SpTpLiter<SpTdbTOPent> it(definition.members); it.advance();) {
            if (!it.item() || it.item()->type != kTypeAssembly) continue;
            auto& member = static_cast<SpTdbINSTANCE&>(*it.item());
            if (!member.definition || hasNoXtGeometry(member)) continue;
            SpTcolor* own = member.getPathColor(&path);
            SpTcolor* c = isDefaultXtColour(own) ? colour : own;
            path.push(&member);
            convertMember(holder, member, matrix, c, path);
            path.pop();
        }
    }

    void convertMember(XtAssembly& holder, SpTdbINSTANCE& member, const SpTviewMATRIX* matrix, SpTcolor* colour,
                       SpTdrawPATH& path)
    {
        SpTdbINSTgroup& definition = *member.definition;
        XtInstance* instance = nullptr;
        if (!holdsInstance(definition)) {
            if (SpTdbTOPent* item = singleItem(definition)) {
                XtBody* part = singleItemOnce(*item, colour, definition.getName(), path);
                if (!part) return;
                instance = newInstance(holder);
                place(*instance, part, part->links);
            }
        }
        if (!instance) {
            instance = newInstance(holder);
            XtAssembly*& nested = assemblies[&definition];
            if (!nested) {
                nested = new XtAssembly();
                context.appendNode(nested);
                context.pushAssembly(nested);
                convertMembers(*nested, definition, nullptr, colour, path);
                name(nested->attributesFeatures, nested, definition.getName());
                context.popAssembly();
            }
            place(*instance, nested, nested->links);
        }
        SpTrefHOLDER<SpTviewMATRIX> placement(member.newCombinedTransform(matrix));
        setTransform(*instance, placement.get());
        name(instance->attributesFeatures, instance, member.getName());
        SpTxtBODY* body = context.currentBody;
        context.currentBody = nullptr;
        builder.addLayers(instance->attributesFeatures, instance, member.layers);
        context.currentBody = body;
    }

    // A leaf part: an unnamed instance per body it gives, placed by the matrix when there is one:
    // bodies first, then surfaces, then curves and composite curves (a body per segment).
    void convertPartMembers(XtAssembly& holder, SpTdbINSTgroup& definition, const SpTviewMATRIX* matrix,
                            SpTcolor* colour, const SpTdrawPATH& path)
    {
        const auto placePart = [&](XtBody* part) {
            if (!part) return;
            XtInstance* instance = newInstance(holder);
            place(*instance, part, part->links);
            setTransform(*instance, matrix);
        };
        const char16_t* nameOverride = definition.getName();
        forEachMember(definition, kTypeBody, [&](SpTdbTOPent& m) {
            XtBody* part = bodyOnce(static_cast<SpTdbBODY&>(m), colour, nameOverride);
            if (part) nameOverride = nullptr;
            placePart(part);
        });
        forEachMember(definition, kTypeSurface,
                      [&](SpTdbTOPent& m) { placePart(surfaceOnce(static_cast<SpTdbTOPbsplSRF&>(m), colour, path)); });
        for (SpTpLiter<SpTdbTOPent> it(definition.members); it.advance();) {
            SpTdbTOPent* m = it.item();
            if (m && m->type == kTypeCurve) {
                auto& curve = static_cast<SpTdbTOPbsplCRV&>(*m);
                placePart(curveOnce(curve, curve.curve, colour, &path));
            } else if (m && m->type == kTypeCompCrv) {
                auto& composite = static_cast<SpTdbCOMPOSITE&>(*m);
                for (int32_t i = 0; i < composite.segments.count; ++i) placePart(segmentOnce(composite, i, colour, path));
            }
        }
    }

    template <class Visit>
    static void forEachMember(SpTdbINSTgroup& definition, int32_t type, Visit&& visit)
    {
        for (SpTpLiter<SpTdbTOPent> it(definition.members); it.advance();)
            if (it.item() && it.item()->type == type) visit(*it.item());
    }

    SpTxtFILEcontext& context;
    XtNodeBuilder builder;
    const SpTviewMATRIX* scale;
    SpTxtBODY* lastBody = nullptr;
    std::unordered_map<const SpTdbENTITY*, XtBody*> converted;
    std::unordered_map<const SpTdbINSTgroup*, XtAssembly*> assemblies;
    std::unordered_map<const XtAssembly*, XtInstance*> lastInstance;
    std::unordered_map<const SpTxtENTITY*, XtInstance*> lastPlacing;
};

} // namespace

bool hasNoXtGeometry(const SpTdbINSTANCE& instance)
{
    if (!instance.definition) return true;
    // Definitions form a tree (a definition never holds itself), so the walk ends.
    for (SpTpLiter<SpTdbTOPent> it(instance.definition->members); it.advance();) {
        const SpTdbTOPent* m = it.item();
        if (!m) continue;
        if (m->type == kTypeAssembly && !hasNoXtGeometry(static_cast<const SpTdbINSTANCE&>(*m))) return false;
        if (isXtItem(*m)) return false;
    }
    return true;
}

void initXtAssemblyContext(SpTxtFILEcontext& context, SpTdbINSTANCE& instance, const SpTviewMATRIX* scale)
{
    context.nodeTable.growStep = 2000;
    context.placeNode(nullptr, 0);
    if (SpTdbMODEL* model = instance.ownerModel; model && model->hasLayers())
        context.levelTable = std::make_unique<SpTigesLEVELtable>(model->getLayers());
    AssemblyConversion conversion(context, scale);
    conversion.convert(instance);
}
