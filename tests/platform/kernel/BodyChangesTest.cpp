// A body's transform moved into its geometry (the 10 x 20 x 30 box that ezdxf's layout gives,
// turned, scaled, moved and mirrored, checked by its corners, its edges' parameters, its faces'
// planes and loops, and by ezdxf's volume of our save), wires oriented from a coedge, and the
// material colour that the kernel never keeps.
#include "KernelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kerneltest;

namespace {

std::string seedBox() { return fileBytes(std::string(QVX_TEST_SOURCE_DIR) + "/fuzz-seeds/box-7.0.sat"); }

BODY* firstBody(const ENTITY_LIST& list)
{
    for (int i = 0; i < list.count(); ++i)
        if (list[i]->identity(1) == BODY_TYPE) return static_cast<BODY*>(list[i]);
    return nullptr;
}

double dist(const SPAposition& a, const SPAposition& b) { return (a - b).len(); }

// Checks what must hold of any box after a move: each straight edge runs from its start vertex to
// its end vertex over its parameter range, each face's plane holds its vertices with the outward
// normal pointing away from the centre, and each loop runs anticlockwise seen from outside.
void expectSoundBox(BODY* body, const SPAposition& centre)
{
    ENTITY_LIST edges, faces;
    ASSERT_TRUE(api_get_edges(body, edges).ok());
    ASSERT_TRUE(api_get_faces(body, faces).ok());
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        auto* line = static_cast<STRAIGHT*>(e->geometry());
        ASSERT_EQ(line->identity(), STRAIGHT_TYPE);
        const SPAposition s = line->root_point() + e->start_param() * SPAvector(line->direction());
        const SPAposition t = line->root_point() + e->end_param() * SPAvector(line->direction());
        EXPECT_LT(dist(s, e->start()->geometry()->coords()), 1e-9) << "edge " << i;
        EXPECT_LT(dist(t, e->end()->geometry()->coords()), 1e-9) << "edge " << i;
    }
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        auto* plane = static_cast<PLANE*>(f->geometry());
        const double sign = f->sense() == REVERSED ? -1 : 1;
        const SPAvector out = sign * SPAvector(plane->normal());
        EXPECT_GT((plane->root_point() - centre) % out, 0) << "face " << i << " faces inwards";
        COEDGE* first = f->loop()->start();
        SPAvector newell(0, 0, 0);
        int n = 0;
        for (COEDGE* c = first; c && n < 10; c = c->next(), ++n) {
            const SPAposition p = c->start()->geometry()->coords();
            const SPAposition q = c->end()->geometry()->coords();
            EXPECT_EQ(c->end(), c->next()->start()) << "face " << i;
            EXPECT_LT(std::abs((p - plane->root_point()) % SPAvector(plane->normal())), 1e-9) << "face " << i;
            newell = newell + SPAvector(p.x(), p.y(), p.z()) * SPAvector(q.x(), q.y(), q.z());
            if (c->next() == first) break;
        }
        EXPECT_GT(newell % out, 0) << "face " << i << " has a loop running clockwise";
    }
}

std::string ezdxfReadsSaveOf(const ENTITY_LIST& list)
{
    EXPECT_TRUE(api_save_version(7, 0).ok());
    const auto path = std::filesystem::temp_directory_path() / ("qvx_moved_" + std::to_string(::getpid()) + ".sat");
    std::ofstream(path, std::ios::binary) << saveBytes(list, true);
    std::string answer = peer("read " + path.string());
    std::filesystem::remove(path);
    return answer;
}

} // namespace

TEST(KernelBodyTransform, MovedIntoTheGeometry)
{
    const SPAtransf turnScaleMove = rotate_transf(std::numbers::pi / 2, SPAvector(0, 0, 1)) * scale_transf(2)
                                    * translate_transf(SPAvector(100, 0, 0));
    const struct {
        const char* what;
        SPAtransf old;
        bool keepNew;          // the new transform: the old one itself, so nothing moves
        SPAposition low, high; // the corners worked out by hand from [0,10] x [0,20] x [0,30]
        const char* ezdxf;
    } cases[] = {
        {"none", SPAtransf(), false, {0, 0, 0}, {10, 20, 30}, "bodies 1 vertices 8 faces 6 volume 6000\n"},
        // (x, y, z) -> (100 - 2y, 2x, 2z)
        {"turned, doubled and moved", turnScaleMove, false, {60, 0, 0}, {100, 20, 60},
         "bodies 1 vertices 8 faces 6 volume 48000\n"},
        {"mirrored in x = 0", reflect_transf(SPAvector(1, 0, 0)), false, {-10, 0, 0}, {0, 20, 30},
         "bodies 1 vertices 8 faces 6 volume 6000\n"},
        {"replaced by itself", turnScaleMove, true, {0, 0, 0}, {10, 20, 30}, "bodies 1 vertices 8 faces 6 volume 6000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restored r(seedBox());
        ASSERT_TRUE(r.result.ok()) << r.result.error_message();
        BODY* body = firstBody(r.list);
        if (!c.old.identity()) body->set_transform(new TRANSFORM(c.old));
        TRANSFORM* replacement = c.keepNew ? new TRANSFORM(c.old) : nullptr;
        const outcome result = api_change_body_trans(body, replacement, 0, nullptr);
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_EQ(body->transform(), replacement);

        ENTITY_LIST one;
        one.add(body);
        SPAposition low, high;
        ASSERT_TRUE(api_get_entity_box(one, nullptr, low, high).ok());
        EXPECT_LT(dist(low, c.low), 1e-9);
        EXPECT_LT(dist(high, c.high), 1e-9);
        expectSoundBox(body, SPAposition((c.low.x() + c.high.x()) / 2, (c.low.y() + c.high.y()) / 2,
                                         (c.low.z() + c.high.z()) / 2));
        if (c.keepNew) body->set_transform(nullptr); // ezdxf places no body transform
        if (haveEzdxf()) EXPECT_EQ(ezdxfReadsSaveOf(r.list), c.ezdxf);
    }
}

TEST(KernelBodyTransform, GeometryKeptOnlyAsReadFailsTheChangeAndMovesNothing)
{
    // The bottom face's plane record renamed to a kind we do not know.
    std::string text = seedBox();
    const std::string plane = "plane-surface $-1 -1 $-1 0 0 0 0 0 -1";
    text.replace(text.find(plane), 13, "qvxtest-surface");
    Restored r(text);
    ASSERT_TRUE(r.result.ok()) << r.result.error_message();
    BODY* body = firstBody(r.list);
    // With no transform there is nothing to move.
    EXPECT_TRUE(api_change_body_trans(body, nullptr, 0, nullptr).ok());
    auto* moved = new TRANSFORM(translate_transf(SPAvector(5, 0, 0)));
    body->set_transform(moved);
    const outcome result = api_change_body_trans(body, nullptr, 0, nullptr);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(std::string(result.error_message()).find("qvxtest-surface"), std::string::npos) << result.error_message();
    EXPECT_EQ(body->transform(), moved);
    ENTITY_LIST one;
    one.add(body);
    SPAposition low, high;
    ASSERT_TRUE(api_get_entity_box(one, nullptr, low, high).ok());
    EXPECT_LT(dist(low, SPAposition(0, 0, 0)), 1e-12);
    EXPECT_LT(dist(high, SPAposition(10, 20, 30)), 1e-12);
    EXPECT_FALSE(api_change_body_trans(nullptr, nullptr, 0, nullptr).ok());
}

TEST(KernelWire, OrientedFromACoedge)
{
    // Corners of a unit square; each case lists its edges by corner letters and which coedge the
    // orientation starts from, and the corners the oriented wire visits.
    const SPAposition corner[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const struct {
        const char* edges; // pairs of corner letters, start then end
        bool closed;
        int from;
        const char* visits;
    } cases[] = {
        {"ABCBCD", false, 0, "ABCD"},
        {"ABCBCD", false, 2, "ABCD"},
        {"ABBCDC", false, 0, "ABCD"},
        {"ABCBCDDA", true, 0, "ABCDA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edges) + " from " + std::to_string(c.from));
        Restored keep;
        VERTEX* v[4];
        for (int i = 0; i < 4; ++i) v[i] = new VERTEX(new APOINT(corner[i]));
        std::vector<COEDGE*> coedges;
        for (const char* p = c.edges; *p; p += 2) {
            auto* e = new EDGE(v[p[0] - 'A'], v[p[1] - 'A'], new STRAIGHT(corner[p[0] - 'A'], normalise(corner[p[1] - 'A'] - corner[p[0] - 'A'])), FORWARD);
            e->set_param_range(SPAinterval(0, 1));
            coedges.push_back(new COEDGE(e, FORWARD, coedges.empty() ? nullptr : coedges.back(), nullptr));
            v[p[0] - 'A']->add_edge(e);
            v[p[1] - 'A']->add_edge(e);
        }
        if (c.closed) {
            coedges.back()->set_next(coedges.front());
            coedges.front()->set_previous(coedges.back());
        }
        auto* body = new BODY();
        auto* wire = new WIRE(coedges.front(), nullptr);
        body->set_wire(wire);
        wire->set_body(body);
        keep.list.add(body);

        ASSERT_TRUE(api_orient_wire(coedges[std::size_t(c.from)], nullptr).ok());
        std::string visits;
        auto letter = [&](const VERTEX* x) { return char('A' + (std::find(v, v + 4, x) - v)); };
        visits += letter(coedges.front()->start());
        for (COEDGE* ce : coedges) visits += letter(ce->end());
        EXPECT_EQ(visits, c.visits);
        for (std::size_t i = 0; i + 1 < coedges.size(); ++i) EXPECT_EQ(coedges[i]->end(), coedges[i + 1]->start()) << i;
    }
}

TEST(KernelWire, OrientationRefusesWhatIsNoWire)
{
    Restored r(seedBox());
    ASSERT_TRUE(r.result.ok()) << r.result.error_message();
    ENTITY_LIST coedges;
    ASSERT_TRUE(api_get_coedges(firstBody(r.list), coedges).ok());
    const outcome inLoop = api_orient_wire(static_cast<COEDGE*>(coedges[0]), nullptr);
    EXPECT_EQ(inLoop.error_number(), KERNEL_WRONG_TYPE);
    EXPECT_EQ(api_orient_wire(nullptr, nullptr).error_number(), KERNEL_NULL_ENTITY);
    // Materials are never kept: the colour search ends without one.
    double red = -1, green = -1, blue = -1;
    EXPECT_EQ(api_rh_get_material_color(firstBody(r.list), red, green, blue).error_number(), KERNEL_NOTHING_FOUND);
    EXPECT_EQ(red, -1);
}
