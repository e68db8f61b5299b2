// The drawing and picking tests' assembly: a 2 x 2 x 2 box in a part placed by an inner instance
// at x + 2, held in a definition placed by an outer instance at y + 3 (so x 2 to 4, y 3 to 5).
#pragma once
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"

namespace qvxtest {

struct NestedBox {
    explicit NestedBox(SpTdbMODEL& model) : cube(boxBody(model, 2, 2, 2))
    {
        auto* part = new SpTdbINSTgroup(&model.names, u"Part");
        auto* holder = new SpTdbINSTgroup(&model.names, u"Holder");
        putInto(model, part, cube.body);
        inner = putInto(model, holder, new SpTdbINSTANCE(part, &model, u"Inner"));
        inner->setTransform(moveBy(2, 0, 0));
        outer = new SpTdbINSTANCE(holder, &model, u"Outer");
        outer->setTransform(moveBy(0, 3, 0));
    }
    Polyhedron cube;
    SpTdbINSTANCE* inner = nullptr;
    SpTdbINSTANCE* outer = nullptr;
};

} // namespace qvxtest
