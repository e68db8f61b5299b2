// Local coordinate systems and the active one.
#include "modeldb/SpTdbLCS.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/SpTdocDATA.h"

#include <algorithm>
#include <vector>

// Holds the single active coordinate system and the display's hooks, converts points and
// directions between a frame and model space, and finds the dimensions tied to a frame.
// Conversions build a matrix from the twelve frame numbers on each call, so nothing needs
// refreshing after a frame changes. Removing, hiding and showing dimensions all work from one list
// collected beforehand. Triads reach the display through hooks, which may be null and are tested
// before use.
SpTlcsDRAWhooks lcsDrawHooks;

namespace {

SpTdbLCS* activeLcs = nullptr;

// Multiplies v as a row vector by the 3 x 3 part, so a direction turns without picking up the
// origin's offset. The result is built in r because each output needs all three old components.
void mapVector(const SpTviewMATRIX& m, double* v)
{
    double r[3];
    for (int j = 0; j < 3; ++j) r[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j];
    std::copy(r, r + 3, v);
}

// The model's dimensions that refer to the LCS, held while removing one may take others with it.
std::vector<SpTrefHOLDER<SpTdbTOPent>> dimensionsOf(const SpTdbLCS* lcs, const SpTdbMODEL* model)
{
    std::vector<SpTrefHOLDER<SpTdbTOPent>> found;
    if (!lcs || !model) return found;
    // Slot 0 is passed over and empty slots are skipped. Callers act after this loop ends, so a
    // removal cannot disturb the walk.
    for (int32_t i = 1; i < model->entities.count; ++i) {
        SpTdbTOPent* e = model->entities.items[i];
        if (e && e->type == kTypeDimension && e->referenceLcs() == lcs) found.emplace_back(e);
    }
    return found;
}

} // namespace

SpTdbLCS* getActiveLcs() { return activeLcs; }
void setActiveLcs(SpTdbLCS* lcs) { activeLcs = lcs; }

SpTdbLCS::SpTdbLCS() : SpTdbTOPent(kTypeLcs, nullptr) {}

SpTdbLCS::SpTdbLCS(const double* frame12, SpTdbNAMEregistry* registry, const char16_t* name)
    : SpTdbTOPent(kTypeLcs, nullptr)
{
    std::copy(frame12, frame12 + 12, frame);
    setName(registry, name);
}

SpTdbLCS::~SpTdbLCS()
{
    // The active pointer holds no reference, so it would dangle if it were left set.
    if (activeLcs == this) activeLcs = nullptr;
}

bool SpTdbLCS::writeNative(SpTdbWRITEstream& out)
{
    return SpTdbTOPent::writeNative(out) && out.writeBytes(frame, sizeof frame);
}

bool SpTdbLCS::readNative(SpTdbREADstream& in)
{
    return SpTdbTOPent::readNative(in) && in.readBytes(frame, sizeof frame);
}

SpTboxREC* SpTdbLCS::getBoundingBox(bool& callerFrees, bool, SpTdrawPATH*)
{
    callerFrees = true;
    double s = 0.14 * docData.modelSize;
    // The negated comparison sends a NaN size to the fallback too. With a model size of 100, s is
    // 14 and the box measures 28 along each edge.
    if (!(s > toleranceSettings.computationalAccuracy)) s = 1e-5;
    auto* box = new SpTboxREC(3);
    const double low[3] = {frame[0] - s, frame[1] - s, frame[2] - s};
    const double high[3] = {frame[0] + s, frame[1] + s, frame[2] + s};
    extendBoxByPoint(box, low);
    extendBoxByPoint(box, high);
    return box;
}

void SpTdbLCS::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(frame);
    // The axes start at frame + 3, + 6 and + 9, behind the origin.
    for (int axis = 1; axis <= 3; ++axis) matrix.transformNormal(frame + 3 * axis);
}

void SpTdbLCS::drawForSelection(SpTdrawPATH*, SpTpickCANDIDATES* picked)
{
    if (blanked || !lcsDrawHooks.pickFilterAdmitsLcs || !lcsDrawHooks.pickFilterAdmitsLcs()) return;
    // The candidate goes first because this hook loads the selection name under which the triad is
    // then drawn.
    if (lcsDrawHooks.addPickCandidate) lcsDrawHooks.addPickCandidate(*this, picked);
    drawLcsTriad(*this, false, nullptr);
}

void SpTdbLCS::toWorldPoint(const SpTdbLCS* lcs, double* point)
{
    if (lcs) SpTviewMATRIX(lcs->frame, false).transformPoint(point);
}

void SpTdbLCS::toWorldVector(const SpTdbLCS* lcs, double* vector)
{
    if (lcs) mapVector(SpTviewMATRIX(lcs->frame, false), vector);
}

void SpTdbLCS::toLocalPoint(const SpTdbLCS* lcs, double* point)
{
    if (lcs) SpTviewMATRIX(lcs->frame, true).transformPoint(point);
}

void SpTdbLCS::toLocalVector(const SpTdbLCS* lcs, double* vector)
{
    if (lcs) mapVector(SpTviewMATRIX(lcs->frame, true), vector);
}

void drawLcsTriad(SpTdbLCS& lcs, bool thick, SpTcolor* color)
{
    if (lcsDrawHooks.drawTriad) lcsDrawHooks.drawTriad(lcs, thick, color);
}

void removeDimensionsOfLcs(SpTdbLCS* lcs, SpTdbMODEL* model)
{
    for (auto& dimension : dimensionsOf(lcs, model)) model->removeEntity(dimension.get());
}

void showDimensionsOfLcs(SpTdbLCS* lcs, bool hide, SpTdbMODEL* model)
{
    // A dimension of a group is hidden and shown with its whole group, as hiding it alone would.
    const uint8_t value = hide ? 1 : 0;
    for (auto& dimension : dimensionsOf(lcs, model)) {
        // A group can come up once for each of its dimensions in the list; each call passes the
        // same value.
        if (SpTdimGROUP* group = dimension->dimensionGroup())
            group->setBlanked(value);
        else
            dimension->blanked = value;
    }
}

void drawLcsInFrame(SpTdbMODEL* model)
{
    if (!model || !lcsDrawHooks.drawTriad) return;
    for (SpTpLiter<SpTdbTOPent> it(model->getLcsList()); it.advance();) {
        // The cast relies on the model's LCS list holding nothing but SpTdbLCS objects.
        auto* lcs = static_cast<SpTdbLCS*>(it.item());
        if (lcs->blanked) continue;
        SpTcolor* picked = lcsDrawHooks.pickHighlightColor ? lcsDrawHooks.pickHighlightColor(*lcs) : nullptr;
        drawLcsTriad(*lcs, lcs == activeLcs, picked);
    }
    if (lcsDrawHooks.restoreCurrentColor) lcsDrawHooks.restoreCurrentColor();
}
