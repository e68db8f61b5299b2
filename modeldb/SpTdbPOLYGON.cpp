// The polygon entity.
#include "modeldb/SpTdbPOLYGON.h"

#include "foundation/SpTdbSTREAM.h"
#include "modeldb/EntityServices.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdrawPATH.h"

#include <algorithm>

namespace {

// Smallest stored colour reference, for checking the count against what is left.
constexpr uint64_t kColorBytes = 4;

void releasePicks(std::map<int32_t, SpTsubPICK>& picks)
{
    for (auto& [index, pick] : picks) SpTrCOUNT::release(pick.paths);
    picks.clear();
}

} // namespace

SpTdbPOLYGON::SpTdbPOLYGON() : SpTdbTOPent(kTypePolygon, nullptr) {}

SpTdbPOLYGON::SpTdbPOLYGON(SpTdbMODEL* model, const char16_t* name) : SpTdbTOPent(kTypePolygon, model)
{
    if (model) setName(&model->names, name);
}

SpTdbPOLYGON::~SpTdbPOLYGON()
{
    if (displayList != 0 && displayHooks.deleteDisplayLists) displayHooks.deleteDisplayLists(displayList, 3);
    releasePicks(vertexPicks);
    releasePicks(facetPicks);
}

void SpTdbPOLYGON::setIndexedMesh(SpTpolyMESH& given)
{
    representation = kIndexedMesh;
    moveMeshInto(given, mesh);
    if (facets.facetCount > 0) facets.clear();
}

void SpTdbPOLYGON::setFacetList(SpTfacetLIST& given)
{
    representation = kFacetList;
    moveFacetList(given, facets);
    if (mesh.indices.count > 2) mesh = SpTpolyMESH();
}

int32_t SpTdbPOLYGON::facetCount() { return holdsIndexedMesh() ? ::facetCount(mesh) : facets.facetCount; }

SpTfacetREC SpTdbPOLYGON::getFacet(int32_t n)
{
    SpTfacetREC record = emptyFacetRecord();
    if (holdsIndexedMesh())
        meshFacetByNumber(mesh, n, record);
    else if (n >= 0 && n < facets.facetCount)
        record = facets.facetAt(n);
    return record;
}

bool SpTdbPOLYGON::getVertex(int32_t n, double* point) const
{
    if (!holdsIndexedMesh()) return facetListVertex(facets, n, point);
    if (n < 0 || n >= mesh.vertexCount()) return false;
    std::copy(mesh.vertex(n), mesh.vertex(n) + 3, point);
    return true;
}

SpTpolyVERTEXwalker SpTdbPOLYGON::beginVertices() const
{
    SpTpolyVERTEXwalker walker;
    if (holdsIndexedMesh())
        initMeshVertexWalker(walker, &mesh);
    else
        initListVertexWalker(walker, this);
    return walker;
}

SpTpolyFACETwalker SpTdbPOLYGON::beginFacets() const
{
    SpTpolyFACETwalker walker;
    if (holdsIndexedMesh())
        initMeshFacetWalker(walker, &mesh);
    else
        initFacetListWalker(walker, this);
    return walker;
}

bool SpTdbPOLYGON::hasOpenEdges() const { return !holdsIndexedMesh() || meshHasOpenEdges(mesh); }

void SpTdbPOLYGON::intersectRay(const double* point, const double* direction, SpTvecARRAY& hits) const
{
    if (holdsIndexedMesh())
        intersectLineMesh(mesh, point, direction, hits);
    else
        intersectLineFacetList(facets, point, direction, hits);
}

void SpTdbPOLYGON::reverseNormals()
{
    if (holdsIndexedMesh())
        reverseMeshFacets(mesh);
    else
        reverseFacetList(facets);
}

void SpTdbPOLYGON::resetBox()
{
    SpTboxREC& box = holdsIndexedMesh() ? mesh.box : facets.box;
    SpTboxREC::initBox(&box, box.dimension);
}

bool SpTdbPOLYGON::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbTOPent::writeNative(out) || !out.writeValue(representation)) return false;
    const bool body = holdsIndexedMesh() ? writeMeshNative(mesh, out) : writeFacetListNative(facets, out);
    if (!body) return false;
    writeArrayHeader(out, arrayHeaderOf(colors));
    for (int32_t i = 0; i < colors.count; ++i)
        if (!writeColor(colors.items[i], out)) return false;
    return !out.failed();
}

bool SpTdbPOLYGON::readNative(SpTdbREADstream& in)
{
    if (!SpTdbTOPent::readNative(in) || !in.readValue(representation)) return false;
    if (representation != kIndexedMesh && representation != kFacetList) return false;
    const bool body = holdsIndexedMesh() ? readMeshNative(mesh, in) : readFacetListNative(facets, in);
    if (!body) return false;
    SpTarrayHEADER header;
    if (!readArrayHeader(in, header, kColorBytes)) return false;
    colors.releaseAll();
    applyArrayHeader<SpTcolor*>(colors, header);
    SpTnativeREADcontext* context = SpTnativeREADcontext::of(in);
    for (int32_t i = 0; i < header.count; ++i) {
        SpTcolor* color = readColor(in, in.version(), context ? &context->colorSlots : nullptr);
        if (!color) return false;
        colors.storeAt(i, color);
    }
    return true;
}

SpTdbTOPent* SpTdbPOLYGON::cloneInto(SpTdbMODEL* target)
{
    auto* copy = new SpTdbPOLYGON(target, nullptr);
    copy->representation = representation;
    if (holdsIndexedMesh()) {
        copy->mesh = mesh;
    } else {
        // The whole list, facet count, mode and tolerance included: a copy without its count
        // would show no facets.
        SpTfacetLIST list(facets);
        moveFacetList(list, copy->facets);
    }
    return copy;
}

SpTboxREC* SpTdbPOLYGON::getBoundingBox(bool& callerFrees, bool, SpTdrawPATH*)
{
    callerFrees = false;
    return holdsIndexedMesh() ? meshBoundingBox(mesh) : polygonMeshWithBox(facets);
}

void SpTdbPOLYGON::transform(const SpTviewMATRIX& matrix)
{
    if (holdsIndexedMesh())
        transformMesh(mesh, matrix);
    else
        transformFacetList(facets, matrix);
}

int32_t SpTdbPOLYGON::countItems() { return std::min(facetCount(), kMaxCountedItems); }
