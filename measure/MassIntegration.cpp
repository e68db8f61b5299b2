// Bodies integrated face by face over their tessellation (on the pool unless the body has one
// face), polygon entities facet by facet, and the inside-out test in flat mode.
#include "measure/MassIntegration.h"

#include "algorithms/FaceTaskView.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/SpTworkPOOL.h"
#include "measure/FaceMassProperties.h"
#include "measure/PlanarFaceIntegration.h"
#include "measure/SpTtwodEVALobj.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/PolygonWalkers.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The power of the body's size in the cell tolerance: areas, volumes and first moments, second.
int sizePower(int quantity)
{
    if (quantity == 0) return 2;
    return quantity == 7 ? 4 : 3;
}

std::unique_ptr<SpTtwodEVALobj> facetEvaluator(int quantity, double* out)
{
    switch (quantity) {
    case 0: return std::make_unique<SpTsrfAREAeval>(nullptr, 0.0, out);
    case 1: return std::make_unique<SpTintegVOLUMEeval>(nullptr, 0.0, false, out);
    case 4: return std::make_unique<SpTintegCENTROIDeval>(out);
    case 7: return std::make_unique<SpTintegINERTIAeval>(out);
    default: return nullptr;
    }
}

// The progress weight of one integrated face.
constexpr double kFaceProgress = 300;

// What every face task of one body reads; the sums are written under the pool's output lock.
struct FaceTaskShared {
    SpTworkPOOL* pool;
    const SpTviewMATRIX* transform;
    int quantity;
    double x;
    double* out;
    const SpTtolerances* tol;
};

void integrateOneFace(SpTdbFACE& face, const FaceTaskShared& shared, double* local, SpTtolerances& tol)
{
    if (face.brokenMark || face.degenerate || !brepHooks.integrateFace) return;
    brepHooks.integrateFace(face, shared.transform, shared.quantity, shared.x, local, tol);
}

// One face on a pool thread (or inline, when the pool refused the item): its own copy of the
// tolerance settings, the meter advanced under the data lock, the sums added under the output
// lock. The face is marked done and the scheduler woken even when the integration throws, so
// that its neighbours are not held back for ever.
void integrateFaceTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* face = static_cast<SpTdbFACE*>(item);
    const std::vector<void*> args = takeFaceTaskArguments(face);
    const auto* shared = args.empty() ? nullptr : static_cast<const FaceTaskShared*>(args[0]);
    SpTworkPOOL* pool = shared ? shared->pool : nullptr;
    struct Finish {
        SpTworkPOOL* pool;
        SpTdbFACE* face;
        ~Finish() { finishFaceTask(pool, face); }
    } finish{pool, face};
    if (!shared) return;
    SpTtolerances own(*shared->tol);
    pool->lockData();
    progressMeter.advance(kFaceProgress);
    pool->unlockData();
    double local[7] = {0, 0, 0, 0, 0, 0, 0};
    integrateOneFace(*face, *shared, local, own);
    pool->lockOutput();
    for (int k = 0; k < faceQuantitySumCount(shared->quantity); ++k) shared->out[k] += local[k];
    pool->unlockOutput();
}

template <class Visit>
void forEachBodyFace(SpTdbBODY& body, Visit visit)
{
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            if (f.item()) visit(*f.item());
}

// The faces of the body, or of one of its shells only, on the face scheduler (inline when there
// is one face); the sums are added into out.
// meshed, when given, holds (sorted) the only faces to integrate; the others count as done.
void integrateFacesOf(SpTdbBODY& body, const SpTdbSHELL* only, const SpTviewMATRIX* transform, int quantity, double x,
                      double* out, SpTworkPOOL& pool, SpTtolerances& tol,
                      const std::vector<SpTdbFACE*>* meshed = nullptr)
{
    FaceTaskShared shared{&pool, transform, quantity, x, out, &tol};
    auto taken = [only, meshed](const SpTdbFACE& face) {
        if (meshed && !std::binary_search(meshed->begin(), meshed->end(), &face)) return false;
        return !only || face.shell == only || face.secondShell == only;
    };
    const SpTdbSHELL* single = only ? only : body.shells.count() == 1 ? body.shells.head->value : nullptr;
    pool.setEnabled(!(single && single->getSingleFace()));
    if (!pool.isThreaded()) {
        forEachBodyFace(body, [&](SpTdbFACE& face) {
            if (!taken(face)) return;
            double local[7] = {0, 0, 0, 0, 0, 0, 0};
            integrateOneFace(face, shared, local, tol);
            for (int k = 0; k < faceQuantitySumCount(quantity); ++k) out[k] += local[k];
            progressMeter.advance(kFaceProgress);
        });
        return;
    }
    // Faces sharing an edge never run together: the mesher's boundary nodes and the p-curves'
    // Bezier copies hang on the shared edges.
    SpTbodyFACEtasks faces(&body);
    faces.markAllPending();
    // A task that threw leaves the faces not yet started pending: no state outlives the run.
    struct Reset {
        SpTdbBODY& body;
        ~Reset()
        {
            forEachBodyFace(body, [](SpTdbFACE& face) { face.taskState = 0; });
        }
    } reset{body};
    // The other shells' faces, and those integrated already, count as done.
    if (only || meshed)
        forEachBodyFace(body, [&](SpTdbFACE& face) {
            if (!taken(face)) face.taskState = 0;
        });
    void* args[1] = {&shared};
    pool.runFaceTasks(faces, integrateFaceTask, args, 1);
}

// Planar faces integrated along their loops (flat mode keeps them on the mesh, whose triangles
// its sums stand for), their sums added into out: the faces left for the mesh, sorted.
std::vector<SpTdbFACE*> integratePlanarFacesFirst(SpTdbBODY& body, const SpTviewMATRIX* transform, int quantity,
                                                  double x, double* out)
{
    std::vector<SpTdbFACE*> meshed;
    const int count = faceQuantitySumCount(quantity);
    forEachBodyFace(body, [&](SpTdbFACE& face) {
        if (face.brokenMark || face.degenerate || !face.surface) return;
        double local[7] = {0, 0, 0, 0, 0, 0, 0};
        if (x == DBL_MAX || !integratePlanarFace(face, transform, quantity, local)) {
            meshed.push_back(&face);
            return;
        }
        for (int k = 0; k < count; ++k) out[k] += local[k];
        progressMeter.advance(kFaceProgress);
    });
    std::sort(meshed.begin(), meshed.end());
    return meshed;
}

void addTriangle(SpTtwodEVALobj& evaluator, const double* P, const double* Q, const double* R)
{
    const double a[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    const double b[3] = {R[0] - P[0], R[1] - P[1], R[2] - P[2]};
    evaluator.addTriangle(a, b, P);
}

} // namespace

bool shiftedTransform(const SpTviewMATRIX* transform, const double* reference, SpTviewMATRIX& out)
{
    if (!transform && !reference) return false;
    out = transform ? *transform : SpTviewMATRIX();
    if (reference)
        for (int k = 0; k < 3; ++k) out.m[3][k] -= reference[k];
    return true;
}

void integrateBody(SpTdbBODY& body, const SpTviewMATRIX* transform, int quantity, double* out, const double* reference,
                   double size, SpTtolerances& tol)
{
    const int count = faceQuantitySumCount(quantity);
    std::fill(out, out + count, 0.0);
    if (count == 0) return;
    const double x = size == DBL_MAX ? DBL_MAX : tol.currentAccuracy() * std::pow(size, sizePower(quantity));
    SpTworkPOOL pool(true);
    SpTviewMATRIX shifted;
    const SpTviewMATRIX* working = shiftedTransform(transform, reference, shifted) ? &shifted : nullptr;
    integrateBodyOnPool(body, working, quantity, x, out, pool, tol);
}

void integrateBodyOnPool(SpTdbBODY& body, const SpTviewMATRIX* transform, int quantity, double x, double* out,
                         SpTworkPOOL& pool, SpTtolerances& tol)
{
    // The tessellation (and the body's context naming this pool) goes again on every way out: a
    // face that throws must not leave the body holding a pool that no longer exists.
    struct Tessellated {
        SpTdbBODY& body;
        SpTworkPOOL& pool;
        ~Tessellated()
        {
            pool.close();
            if (brepHooks.clearBodyTessellation) brepHooks.clearBodyTessellation(body);
        }
    } tessellated{body, pool};
    // Only the faces the boundary road refused get a grid; a body with none of those, no pass.
    const std::vector<SpTdbFACE*> meshed = integratePlanarFacesFirst(body, transform, quantity, x, out);
    if (meshed.empty()) return;
    const double extent = SpTdbBODY::largestExtent(&body);
    if (meshed.size() == size_t(body.countFaces()) || !brepHooks.tessellateBodyFaceList) {
        if (brepHooks.tessellateBodyFaces) brepHooks.tessellateBodyFaces(body, extent, pool);
    } else {
        brepHooks.tessellateBodyFaceList(body, extent, pool, meshed);
    }
    integrateFacesOf(body, nullptr, transform, quantity, x, out, pool, tol, &meshed);
}

void integrateBodyFaces(SpTdbBODY& body, const SpTviewMATRIX* transform, int quantity, double x, double* out,
                        SpTworkPOOL& pool, SpTtolerances& tol)
{
    integrateFacesOf(body, nullptr, transform, quantity, x, out, pool, tol);
}

void integrateShellFaces(SpTdbSHELL& shell, const SpTviewMATRIX* transform, int quantity, double x, double* out,
                         SpTworkPOOL& pool, SpTtolerances& tol)
{
    if (shell.body) integrateFacesOf(*shell.body, &shell, transform, quantity, x, out, pool, tol);
}

void integratePolygon(const SpTdbENTITY& entity, const SpTviewMATRIX* transform, int quantity, double* out,
                      const double* reference)
{
    const int count = faceQuantitySumCount(quantity);
    std::fill(out, out + count, 0.0);
    std::unique_ptr<SpTtwodEVALobj> evaluator = facetEvaluator(quantity, out);
    if (!evaluator || entity.type != kTypePolygon) return;
    SpTviewMATRIX shifted;
    const SpTviewMATRIX* working = shiftedTransform(transform, reference, shifted) ? &shifted : nullptr;
    SpTpolyFACETwalker walker = static_cast<const SpTdbPOLYGON&>(entity).beginFacets();
    while (const SpTfacetREC* record = nextPolygonFacet(walker)) {
        SpTfacetREC facet = *record;
        const int corners = facetCornerCount(facet);
        if (working)
            for (int i = 0; i < corners; ++i) working->transformPoint(facet.corner[i]);
        progressMeter.advance(1);
        // (P1; P2 - P1, P0 - P1), and for a quadrilateral (P3; P0 - P3, P2 - P3): both keep the
        // facet's orientation.
        addTriangle(*evaluator, facet.corner[1], facet.corner[2], facet.corner[0]);
        if (corners == 4) addTriangle(*evaluator, facet.corner[3], facet.corner[0], facet.corner[2]);
    }
}

bool isBodyInsideOut(SpTdbBODY& body, SpTtolerances& tol)
{
    double volume = 0.0;
    integrateBody(body, nullptr, 1, &volume, nullptr, DBL_MAX, tol);
    return volume < 0.0;
}
