// Faces and surfaces exported as indexed meshes: the closed bodies' faces merged exactly give
// closed meshes within the tessellation's accuracy of the exact volume; normal i belongs to
// vertex i; a reversed face flips its corner order and normals; a sphere's surface triangles
// keep off its poles with two corners and merge into a closed mesh.
#include "tessellation/FaceExportMesh.h"

#include "SolidBodies.h"
#include "algorithms/AlgorithmSetup.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbSHELL.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/EdgeSubdivision.h"
#include "tessellation/MeshPolygons.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTvtxGRID.h"
#include "tessellation/SurfaceTriangles.h"
#include "tessellation/TessellationSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace qvxtest;

namespace {

// Sums the signed volumes of the tetrahedra that join each triangle to the origin. For a closed
// mesh the parts outside the body cancel, so the origin may lie anywhere; a mesh with gaps gives a
// sum that means little. The sign follows the corner order: positive when corners run
// counter-clockwise seen from outside. For the triangle (1,0,0), (0,1,0), (0,0,1) the determinant
// is 1, hence 1/6.
double volumeOf(const SpTpolyMESH& mesh)
{
    double v = 0.0;
    // A facet takes four entries: three corner indices and a closing one. The bound lets only
    // whole groups of four through.
    for (int32_t i = 0; i + 3 < mesh.indices.count; i += 4) {
        const double *a = mesh.vertex(mesh.indices.items[i]), *b = mesh.vertex(mesh.indices.items[i + 1]),
                     *c = mesh.vertex(mesh.indices.items[i + 2]);
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6.0;
}

// Normal i belongs to vertex i of the same mesh, so the two must be filled together and neither
// reordered alone.
struct FaceMesh {
    SpTpolyMESH mesh;
    SpTvecARRAY normals{3072};
};

// Returns one mesh per face in the order of facesOf, so entry 0 belongs to the body's first face.
// The meshes outlive the body's tessellation, which is dropped again before returning; the same
// body can therefore be exported repeatedly with a changed face sense or accuracy.
std::vector<std::unique_ptr<FaceMesh>> exportFaces(SpTdbBODY* body, SpTtolerances& tol)
{
    SpTtessCONTEXT context(40, nullptr);
    tessellateBodyFaces(body, context, tol, SpTdbBODY::largestExtent(body));
    std::vector<std::unique_ptr<FaceMesh>> out;
    for (SpTdbFACE* f : facesOf(body)) {
        auto m = std::make_unique<FaceMesh>();
        tessellateFaceToMesh(m->mesh, f, m->normals, &context, tol);
        out.push_back(std::move(m));
    }
    // The points a refinement put on the edges, shared by both faces, go with the meshes (as the
    // VRML writer lets them go).
    for (SpTdbFACE* f : facesOf(body))
        for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                if (!u.item()->isVertexUse() && u.item()->edge()) freeEdgeSamples(u.item()->edge());
    clearBodyTessellation(body);
    return out;
}

// The faces' meshes as one, their vertices merged only where they coincide exactly.
std::unique_ptr<SpTpolyMESH> mergedExactly(const std::vector<std::unique_ptr<FaceMesh>>& faces)
{
    SpTpolyMESH all;
    for (const auto& f : faces) {
        // Taken before this face's vertices are appended: if the faces so far hold 8 vertices,
        // this face's index 0 becomes 8.
        const int32_t base = all.vertexCount();
        for (int32_t i = 0; i < f->mesh.coords.count; ++i) all.coords.append(f->mesh.coords.items[i]);
        for (int32_t i = 0; i < f->mesh.indices.count; ++i) {
            const int32_t k = f->mesh.indices.items[i];
            // A negative entry closes a facet and names no vertex. Shifted by a base of 8, a -1
            // would turn into vertex 7 and join neighbouring facets.
            all.indices.append(k < 0 ? k : k + base);
        }
    }
    auto merged = std::make_unique<SpTpolyMESH>();
    // With a tolerance of zero, a tiny mismatch between two faces along their common edge is not
    // bridged but stays visible as open edges.
    const SpTtolREC exact{kTolAbsolute, 0.0};
    SpTvtxGRID grid;
    // The grid is laid out from the box and vertex count of all faces together, so they must be
    // gathered first.
    initVertexGrid(grid, *meshBoundingBox(all), all.vertexCount(), &exact);
    merged->facetCount = 0;
    copyFacetsThroughGrid(all, grid, *merged);
    // The vertices collect in the grid while the facets are copied through it, so they can only be
    // taken afterwards.
    takeGridVertices(grid, merged->coords);
    return merged;
}

struct FaceExportMeshTest : ::testing::Test {
    FaceExportMeshTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
    }
    SpTdbMODEL model;
    SpTtolerances tol;
};

TEST_F(FaceExportMeshTest, ClosedBodiesGiveClosedMeshesOfTheirVolume)
{
    const double pi = M_PI, R = 2.0, rho = 0.75, h = 3.0;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    struct Case {
        const char* name;
        SpTdbBODY* body;
        double volume;
        // Relative to the volume: 0.05 allows the sphere of volume 33.51 an error of 1.68, while
        // the box, whose flat faces lose nothing to chords, gets 24 times 1e-9.
        double bound;
    };
    Polyhedron box = boxBody(model, 2, 3, 4);
    // The default fineness keeps the bodies' meshes within 5 % of their volume.
    const Case cases[] = {
        {"box", box.body, 24, 1e-9},
        {"sphere", oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol), 4.0 / 3.0 * pi * R * R * R, 0.05},
        {"torus", oneFaceBody(model, makeFullTorusSurface(O, z, x, x, R, rho), tol), 2 * pi * pi * R * rho * rho, 0.05},
        {"cylinder", closedCylinder(model, R, h, tol), pi * R * R * h, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTrefHOLDER<SpTdbBODY> held(c.body);
        const auto faces = exportFaces(c.body, tol);
        for (const auto& f : faces) {
            EXPECT_EQ(f->normals.vectorCount(), f->mesh.vertexCount());
            EXPECT_EQ(f->mesh.facetCount * 4, f->mesh.indices.count);
        }
        std::unique_ptr<SpTpolyMESH> merged = mergedExactly(faces);
        // Checked before the volume because the tetrahedron sum is only a volume when the mesh is
        // closed.
        EXPECT_EQ(countOpenEdges(*merged), 0);
        // The absolute value leaves the facets' orientation out of this check; only the size
        // counts.
        EXPECT_NEAR(std::fabs(volumeOf(*merged)), c.volume, c.bound * c.volume);
    }
}

TEST_F(FaceExportMeshTest, NormalsBelongToTheirVerticesAndTurnWithAReversedFace)
{
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, R = 2.0;
    SpTrefHOLDER<SpTdbBODY> sphere(oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol));
    SpTdbFACE* face = facesOf(sphere.get())[0];
    const auto forward = exportFaces(sphere.get(), tol);
    const FaceMesh& f = *forward[0];
    // Guards against an empty or trivial mesh, on which the loops below would pass without testing
    // anything.
    ASSERT_GT(f.mesh.vertexCount(), 20);
    // On a sphere about the origin the normal of a vertex is its position over the radius.
    const int sign = face->reversedSense ? -1 : 1;
    // The vertex (0, 0, 2) must carry (0, 0, 1), or (0, 0, -1) when the face is reversed.
    for (int32_t i = 0; i < f.mesh.vertexCount(); ++i)
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(f.normals.vectorAt(i)[k], sign * f.mesh.vertex(i)[k] / R, 1e-6) << i;

    // Flipped for the second export only and flipped back right after it, before any assertion can
    // leave the test.
    face->reversedSense ^= 1;
    const auto backward = exportFaces(sphere.get(), tol);
    face->reversedSense ^= 1;
    const FaceMesh& b = *backward[0];
    // Both counts must agree before the loops index the two meshes side by side.
    ASSERT_EQ(b.mesh.vertexCount(), f.mesh.vertexCount());
    ASSERT_EQ(b.mesh.indices.count, f.mesh.indices.count);
    for (int32_t i = 0; i < f.mesh.vertexCount(); ++i)
        for (int k = 0; k < 3; ++k) {
            // Compared exactly: the sense may change the orientation but must not move a vertex or
            // alter the vertex order.
            EXPECT_EQ(b.mesh.vertex(i)[k], f.mesh.vertex(i)[k]);
            EXPECT_EQ(b.normals.vectorAt(i)[k], -f.normals.vectorAt(i)[k]);
        }
    // The first corner stays and the other two swap, so (0, 1, 2) becomes (0, 2, 1).
    for (int32_t i = 0; i < f.mesh.indices.count; i += 4) {
        EXPECT_EQ(b.mesh.indices.items[i], f.mesh.indices.items[i]);
        EXPECT_EQ(b.mesh.indices.items[i + 1], f.mesh.indices.items[i + 2]);
        EXPECT_EQ(b.mesh.indices.items[i + 2], f.mesh.indices.items[i + 1]);
    }
    // Swapping two corners negates each triangle's determinant, so the whole sum changes sign.
    EXPECT_NEAR(volumeOf(b.mesh), -volumeOf(f.mesh), 1e-9);
}

TEST_F(FaceExportMeshTest, SphereSurfaceTrianglesAndMesh)
{
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, R = 2.0;
    std::unique_ptr<SpTgeomBSPLsrf> sphere(makeFullSphereSurface(O, z, x, R, tol));
    std::unique_ptr<SpTsrfTRIlist> list(surfaceTriangleList(sphere.get(), R, tol));
    const int32_t records = list->usedCount();
    ASSERT_GT(records, 30);
    // Three consecutive records make one triangle, without a closing entry as in the meshes'
    // indices.
    ASSERT_EQ(records % 3, 0);
    int marked = 0;
    for (int32_t t = 0; t < records; t += 3) {
        int atPole = 0;
        for (int c = 0; c < 3; ++c) {
            const SpTpatchVERTEX& r = *list->at(t + c);
            // Both poles count, since z is 2 at one and -2 at the other. Two corners at one pole
            // would coincide and leave a triangle without area.
            atPole += std::fabs(std::fabs(r.point[2]) - R) < 1e-9;
            marked += r.side != -1;
        }
        EXPECT_LE(atPole, 1) << "triangle " << t / 3;
    }
    EXPECT_GT(marked, 0) << "the triangles at the poles mark their collapsed side";

    SpTpolyMESH mesh;
    SpTvecARRAY normals(3072);
    tessellateSurfaceToMesh(mesh, sphere.get(), normals, tol);
    EXPECT_EQ(mesh.facetCount * 4, mesh.indices.count);
    ASSERT_EQ(normals.vectorCount(), mesh.vertexCount());
    EXPECT_EQ(countOpenEdges(mesh), 0) << "seam and poles merge";
    const double volume = volumeOf(mesh);
    EXPECT_NEAR(std::fabs(volume), 4.0 / 3.0 * M_PI * R * R * R, 0.05 * 4.0 / 3.0 * M_PI * R * R * R);
    // The normals point the way the triangles face.
    const double sign = volume > 0 ? 1.0 : -1.0;
    for (int32_t i = 0; i < mesh.vertexCount(); ++i)
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(normals.vectorAt(i)[k], sign * mesh.vertex(i)[k] / R, 1e-6) << i;
}

TEST_F(FaceExportMeshTest, AnAccuracyRefinesFacesAndSurfacesCloser)
{
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, R = 2.0;
    const double exact = 4.0 / 3.0 * M_PI * R * R * R;
    SpTrefHOLDER<SpTdbBODY> sphere(oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol));
    std::unique_ptr<SpTgeomBSPLsrf> surface(makeFullSphereSurface(O, z, x, R, tol));
    // Measured while the default accuracy still holds, as the reference the finer export has to
    // beat.
    const double coarse = std::fabs(std::fabs(volumeOf(*mergedExactly(exportFaces(sphere.get(), tol)))) - exact);
    SpTpolyMESH plain;
    SpTvecARRAY plainNormals(3072);
    tessellateSurfaceToMesh(plain, surface.get(), plainNormals, tol);

    // The setting is global, so it is put back before the checks to keep it from reaching other
    // tests.
    const double saved = tessellationSettings.tessellationAccuracy;
    // Finer than the display mesh already follows this sphere (within 0.0018).
    tessellationSettings.tessellationAccuracy = 0.001;
    const auto faces = exportFaces(sphere.get(), tol);
    SpTpolyMESH fine;
    SpTvecARRAY fineNormals(3072);
    // A newly made surface, so that nothing kept from the coarse run on the first one can
    // influence the finer mesh.
    std::unique_ptr<SpTgeomBSPLsrf> again(makeFullSphereSurface(O, z, x, R, tol));
    tessellateSurfaceToMesh(fine, again.get(), fineNormals, tol);
    tessellationSettings.tessellationAccuracy = saved;

    std::unique_ptr<SpTpolyMESH> merged = mergedExactly(faces);
    EXPECT_EQ(countOpenEdges(*merged), 0);
    EXPECT_LT(std::fabs(std::fabs(volumeOf(*merged)) - exact), coarse);
    EXPECT_EQ(faces[0]->normals.vectorCount(), faces[0]->mesh.vertexCount());
    EXPECT_GT(fine.facetCount, plain.facetCount);
    EXPECT_EQ(fineNormals.vectorCount(), fine.vertexCount());
    // More facets alone would not prove a closer fit, so the volume error must shrink too.
    EXPECT_LT(std::fabs(std::fabs(volumeOf(fine)) - exact), std::fabs(std::fabs(volumeOf(plain)) - exact));
}

} // namespace
