// Regeneration of dimensions from their generation records, one generator per record kind, and
// the copy of the rebuilt graphics into the dimension that keeps its name, colour and place.
#include "measure/DimensionRegeneration.h"

#include "foundation/SpTrCOUNT.h"
#include "measure/AngularDimension.h"
#include "measure/DimensionPlacement.h"
#include "measure/LinearDimension.h"
#include "measure/OrdinateDimension.h"
#include "measure/PointDimension.h"
#include "measure/RadiusDimension.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdimGENinfo.h"

#include <algorithm>

namespace {

// What every generator takes besides the record's own fields.
struct SpTregenINPUT {
    // Click that generateFromRecord hands to each generator, read back from the record rather than
    // asked of the user.
    SpTclickREC click;
    SpTdbLCS* lcs = nullptr;
    // Negative means no size of its own: initDimTextInfo then takes the "TextSize" setting.
    double textSize = -1.0;
    // Tells a stored 0.0 from no stored value, since value is 0.0 in both cases; test this before
    // using value.
    bool hasValue = false;
    double value = 0.0;
};

// The click comes from the record, while the coordinate system, text size and measured value come
// from the dimension being rebuilt. The dimension must therefore still hold its old texts and
// attributes when this runs, before copyDimensionGraphics replaces the texts.
SpTregenINPUT regenerationInput(const SpTdimGENinfo& record, SpTdbDIMENSION& dimension)
{
    SpTregenINPUT in;
    in.click = clickOfRecord(record);
    in.lcs = static_cast<SpTdbLCS*>(dimension.referenceLcs());
    // Keeps the current text size; a dimension without text lines takes "TextSize".
    if (dimension.texts.count > 0) in.textSize = dimension.texts.items[0].pointSize;
    int32_t type = 0;
    // Only an "lndim" attribute stored as a double counts. One of another type is treated as
    // absent, which makes regenerateDimension refuse the kinds listed in needsValue.
    const SpTattriVALUE value = findAttributeWithType(dimension.attributes, "lndim", &type);
    in.hasValue = value.present() && type == kAttriDouble;
    in.value = in.hasValue ? value.d : 0.0;
    return in;
}

// Built outside any model: the stand-ins take no name and no slot.
SpTdbDIMENSION* generateLinear(const SpTpointsGENinfo& r, const SpTregenINPUT& in)
{
    // Two points carry their own distance, so that generator takes no value; the other three kinds
    // print in.value and use the points and directions only for the layout.
    switch (r.kind) {
    case kGenTwoPoints:
        return generateTwoPointDim(r.point(0), r.point(1), in.click, in.lcs, in.textSize, nullptr);
    case kGenParallel:
        return generateParallelDistanceDim(in.value, r.point(0), r.point(1), r.direction(0), in.click, in.lcs,
                                           in.textSize, nullptr);
    case kGenPlaneDistance:
        return generatePlaneDistanceDim(in.value, r.point(0), r.direction(0), r.point(1), r.direction(1), in.click,
                                        in.lcs, in.textSize, nullptr);
    default:
        // Stands for kGenTangent: generateFromRecord passes on just the four kinds handled here. A
        // new kind routed to this function needs its own case, or it would be drawn as a tangent
        // distance.
        return generateTangentDistanceDim(in.value, r.point(0), r.direction(0), r.point(1), in.click, in.lcs,
                                          in.textSize, nullptr);
    }
}

// Unpacks the record's flat arrays into the leg structure generateAngularDim works on. Both arms
// and points hold two triples, so elements 0 to 2 belong to the first leg and 3 to 5 to the
// second. No stored value is passed; the angle follows from this geometry.
SpTdbDIMENSION* generateFromAngle(const SpTangGENinfo& r, const SpTregenINPUT& in)
{
    SpTangleLEGS angle;
    std::copy(r.vertex, r.vertex + 3, angle.vertex);
    std::copy(r.arms, r.arms + 6, angle.legs);
    angle.separateEnds = r.flag != 0;
    std::copy(r.points, r.points + 6, angle.ends);
    return generateAngularDim(angle, in.click, in.lcs, in.textSize, false, nullptr);
}

// The subtype each kind makes.
int32_t subtypeOfKind(int32_t kind)
{
    switch (kind) {
    case kGenPoint: return kDimPoint;
    case kGenRadius: return kDimRadius;
    case kGenAngle: return kDimAngular;
    case kGenOrdinate: return kDimOrdinate;
    // Covers the two-point, parallel, plane distance, tangent and chamfer kinds. An unknown kind
    // lands here too, but generateFromRecord then returns null for it, so no linear dimension is
    // changed by it.
    default: return kDimLinear;
    }
}

// These are the kinds whose generators are given in.value. It has to stay in step with
// generateLinear and generateFromRecord: a kind that reads in.value but is not listed here would
// be rebuilt with the text of 0.0 when the attribute is absent.
bool needsValue(int32_t kind)
{
    return kind == kGenParallel || kind == kGenPlaneDistance || kind == kGenTangent || kind == kGenRadius;
}

SpTdbDIMENSION* generateFromRecord(SpTdimGENinfo& record, const SpTregenINPUT& in)
{
    switch (record.kind) {
    case kGenPoint:
        return generatePointDim(static_cast<SpTpointsGENinfo&>(record).point(0), in.click, in.lcs, in.textSize,
                                nullptr);
    case kGenRadius: {
        const auto& r = static_cast<const SpTradGENinfo&>(record);
        return generateRadiusDim(in.value, r.circleFlag != 0, r.centre, r.axis, r.curvePoint, in.click, in.lcs,
                                 in.textSize, false, nullptr);
    }
    case kGenAngle:
        return generateFromAngle(static_cast<const SpTangGENinfo&>(record), in);
    case kGenOrdinate: {
        const auto& r = static_cast<const SpTordGENinfo&>(record);
        return buildOrdinateDimension(r.points, char16_t(r.axisLetter), in.click, in.lcs, in.textSize, r.offsets,
                                      nullptr);
    }
    case kGenChamfer: {
        const auto& r = static_cast<const SpTpointsGENinfo&>(record);
        return buildLegDimension(r.point(0), r.point(1), r.direction(0), in.click, in.lcs, in.textSize, nullptr);
    }
    case kGenTwoPoints:
    case kGenParallel:
    case kGenPlaneDistance:
    case kGenTangent:
        return generateLinear(static_cast<const SpTpointsGENinfo&>(record), in);
    default:
        return nullptr;
    }
}

// Both leaders and both witnesses are copied whatever the flag and count say, so the target keeps
// no stale second piece that a later change of the count could bring back.
void copyLinear(SpTdbLINEARdimension& to, const SpTdbLINEARdimension& from)
{
    to.hasSecondLeader = from.hasSecondLeader;
    to.leaders[0] = from.leaders[0];
    to.leaders[1] = from.leaders[1];
    to.witnessCount = from.witnessCount;
    to.witnesses[0] = from.witnesses[0];
    to.witnesses[1] = from.witnesses[1];
}

// Serves radius and diameter dimensions alike, as both subtypes are cast to this layout.
void copyRadius(SpTdbDIAMETERdimension& to, const SpTdbDIAMETERdimension& from)
{
    to.hasSecondLeader = from.hasSecondLeader;
    to.leaders[0] = from.leaders[0];
    std::copy(from.centre, from.centre + 3, to.centre);
    to.leaders[1] = from.leaders[1];
}

void copyAngular(SpTdbANGULARdimension& to, const SpTdbANGULARdimension& from)
{
    to.hasSecondArc = from.hasSecondArc;
    to.arcs[0] = from.arcs[0];
    to.arcs[1] = from.arcs[1];
    std::copy(from.vertex, from.vertex + 3, to.vertex);
    to.radius = from.radius;
    to.witnessCount = from.witnessCount;
    to.witnesses[0] = from.witnesses[0];
    to.witnesses[1] = from.witnesses[1];
}

void copyOrdinate(SpTdbORDINATEdimension& to, const SpTdbORDINATEdimension& from)
{
    to.partsCode = from.partsCode;
    to.witness = from.witness;
    to.leader = from.leader;
    to.furtherWitnesses = from.furtherWitnesses;
}

} // namespace

void copyDimensionGraphics(SpTdbDIMENSION& target, SpTdbDIMENSION& source)
{
    target.placement = source.placement;
    target.texts = source.texts;
    // The casts below rely on both objects having the same layout, so nothing past placement and
    // texts may be copied once the subtypes differ.
    if (target.subtype != source.subtype) return;
    switch (target.subtype) {
    case kDimLinear:
        copyLinear(static_cast<SpTdbLINEARdimension&>(target), static_cast<SpTdbLINEARdimension&>(source));
        break;
    case kDimRadius:
    case kDimDiameter:
        copyRadius(static_cast<SpTdbDIAMETERdimension&>(target), static_cast<SpTdbDIAMETERdimension&>(source));
        break;
    case kDimAngular:
        copyAngular(static_cast<SpTdbANGULARdimension&>(target), static_cast<SpTdbANGULARdimension&>(source));
        break;
    case kDimOrdinate:
        copyOrdinate(static_cast<SpTdbORDINATEdimension&>(target), static_cast<SpTdbORDINATEdimension&>(source));
        break;
    case kDimPoint:
        static_cast<SpTdbPOINTdimension&>(target).leader = static_cast<SpTdbPOINTdimension&>(source).leader;
        break;
    default:
        break;
    }
}

// Every check and the whole build come before the first write to the dimension, which is how a
// refusal leaves it untouched. For example, a radius record whose dimension has no double "lndim"
// stops at needsValue, before any generator runs.
bool regenerateDimension(SpTdimGENinfo& record, SpTdbTOPent& entity)
{
    // Must come first, as the cast on the next line is valid just for dimension entities.
    if (entity.type != kTypeDimension) return false;
    auto& dimension = static_cast<SpTdbDIMENSION&>(entity);
    if (dimension.subtype != subtypeOfKind(record.kind)) return false;
    const SpTregenINPUT in = regenerationInput(record, dimension);
    if (needsValue(record.kind) && !in.hasValue) return false;
    SpTrefHOLDER<SpTdbDIMENSION> fresh(generateFromRecord(record, in));
    if (!fresh) return false;
    copyDimensionGraphics(dimension, *fresh);
    return true;
}
