// An eighth of a ball built by the kernel's constructors: the sphere's face is bounded by a quarter
// of the equator and two meridians that meet at the pole, so its loop passes through the pole.
#pragma once
#include "PatchBody.h"

#include <numbers>

namespace kerneltest {

struct OctantBody {
    double radius = 6;

    double volume() const { return std::numbers::pi * radius * radius * radius / 6; }

    BODY* build() const
    {
        const double r = radius;
        auto* o = new VERTEX(new APOINT(0, 0, 0));
        auto* a = new VERTEX(new APOINT(r, 0, 0));
        auto* b = new VERTEX(new APOINT(0, r, 0));
        auto* c = new VERTEX(new APOINT(0, 0, r));
        // A quarter arc about the origin from the major axis's end towards normal x major.
        auto arc = [&](VERTEX* from, VERTEX* to, const SPAunit_vector& normal, const SPAvector& major) {
            EllipseData d;
            d.normal = normal;
            d.major_axis = major;
            return new EDGE(from, to, new ELLIPSE(d), FORWARD, EDGE_unknown, SPAinterval(0, std::numbers::pi / 2));
        };
        auto line = [&](VERTEX* from, VERTEX* to) {
            const SPAposition p = from->geometry()->coords(), q = to->geometry()->coords();
            return new EDGE(from, to, new STRAIGHT(p, normalise(q - p)), FORWARD, EDGE_unknown, SPAinterval(0, r));
        };
        EDGE* equator = arc(a, b, SPAunit_vector(0, 0, 1), SPAvector(r, 0, 0));
        EDGE* up = arc(b, c, SPAunit_vector(1, 0, 0), SPAvector(0, r, 0));
        EDGE* down = arc(c, a, SPAunit_vector(0, 1, 0), SPAvector(0, 0, r));
        EDGE *oa = line(o, a), *ob = line(o, b), *oc = line(o, c);
        auto wall = [](const SPAunit_vector& n) { return new PLANE(SPAposition(0, 0, 0), n); };
        FACE* faces[] = {
            loopFace({{equator, FORWARD}, {up, FORWARD}, {down, FORWARD}}, new SPHERE(SPAposition(0, 0, 0), r)),
            loopFace({{ob, FORWARD}, {equator, REVERSED}, {oa, REVERSED}}, wall(SPAunit_vector(0, 0, -1))),
            loopFace({{oc, FORWARD}, {up, REVERSED}, {ob, REVERSED}}, wall(SPAunit_vector(-1, 0, 0))),
            loopFace({{oa, FORWARD}, {down, REVERSED}, {oc, REVERSED}}, wall(SPAunit_vector(0, -1, 0))),
        };
        for (int k = 0; k + 1 < 4; ++k) faces[k]->set_next(faces[k + 1]);
        return new BODY(new LUMP(new SHELL(faces[0], nullptr, nullptr), nullptr));
    }
};

} // namespace kerneltest
