// Small assemblies of points for the assembly tests: members put into definitions leave the
// entity array, as the readers and commands do.
#pragma once
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdrawPATH.h"

#include <string>
#include <vector>

namespace qvxtest {

template <class T>
T* putInto(SpTdbMODEL& model, SpTdbINSTgroup* definition, T* entity)
{
    definition->addMember(entity);
    model.releaseEntitySlot(entity);
    return entity;
}

// Hides the entity on the path: the path joins the entity's hidden-path list, made on first use.
inline void hideOnPath(SpTdbENTITY* e, const SpTdrawPATH& path)
{
    const SpTattriVALUE v = findAttribute(e->attributes, "blnkPth");
    auto* list = v.present() ? static_cast<SpTdrawPATHlst*>(v.counted()) : nullptr;
    if (!list) {
        list = new SpTdrawPATHlst;
        addAttribute(e->attributes, "blnkPth", kAttriCounted, SpTattriVALUE::ofCounted(list));
    }
    list->append(new SpTdrawPATH(path));
}

inline SpTviewMATRIX* moveBy(double x, double y, double z)
{
    return new SpTviewMATRIX(SpTviewMATRIX::makeTranslation(x, y, z));
}

// Hub (0, 2, 0) in Wheel; Car holds Left and Right, both placing Wheel; Root places Car.
struct CarAssembly {
    explicit CarAssembly(SpTdbMODEL& m, bool moved = false) : model(m)
    {
        wheel = new SpTdbINSTgroup(&model.names, u"Wheel");
        car = new SpTdbINSTgroup(&model.names, u"Car");
        hub = putInto(model, wheel, new SpTdbTOPpt(0.0, 2.0, 0.0, &model, u"Hub"));
        left = putInto(model, car, new SpTdbINSTANCE(wheel, &model, u"Left"));
        right = putInto(model, car, new SpTdbINSTANCE(wheel, &model, u"Right"));
        root = new SpTdbINSTANCE(car, &model, u"Root");
        if (!moved) return;
        left->setTransform(moveBy(1, 0, 0));
        right->setTransform(moveBy(-1, 0, 0));
        root->setTransform(moveBy(0, 0, 5));
    }
    SpTdbMODEL& model;
    SpTdbINSTgroup* wheel;
    SpTdbINSTgroup* car;
    SpTdbTOPpt* hub;
    SpTdbINSTANCE* left;
    SpTdbINSTANCE* right;
    SpTdbINSTANCE* root;
};

// Levels instances deep: each definition holds an instance of the next, the last the point
// (1, 2, 3); every instance but the bottom one moves its content by (0, 0, 1). The bottom
// definition is handed back through bottom when asked.
inline SpTdbINSTANCE* buildChain(SpTdbMODEL& model, int levels, SpTdbINSTgroup** bottom = nullptr)
{
    auto* d = new SpTdbINSTgroup(&model.names, nullptr);
    if (bottom) *bottom = d;
    putInto(model, d, new SpTdbTOPpt(1, 2, 3, &model, nullptr));
    auto* inst = new SpTdbINSTANCE(d, &model, nullptr);
    for (int k = 1; k < levels; ++k) {
        auto* up = new SpTdbINSTgroup(&model.names, nullptr);
        putInto(model, up, inst);
        inst = new SpTdbINSTANCE(up, &model, nullptr);
        inst->setTransform(moveBy(0, 0, 1));
    }
    return inst;
}

inline SpTdrawPATH pathOf(std::initializer_list<SpTdbTOPent*> instances)
{
    SpTdrawPATH path;
    for (SpTdbTOPent* i : instances) path.push(i);
    return path;
}

inline std::u16string nameOf(const SpTdbENTITY* e)
{
    return e ? std::u16string(e->getName()) : u"(null)";
}

inline std::vector<std::u16string> memberNames(const SpTdbINSTgroup* d)
{
    std::vector<std::u16string> out;
    for (SpTpLiter<SpTdbTOPent> it(d->members); it.advance();) out.push_back(nameOf(it.item()));
    return out;
}

inline std::vector<std::u16string> pathNames(const SpTdrawPATH& path)
{
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < path.length(); ++i) out.push_back(nameOf(path.at(i)));
    return out;
}

// An entity's occurrence list under a key as (instance names, attached colour), in stored order.
struct StoredPath {
    std::vector<std::u16string> instances;
    const SpTcolor* color;
    bool operator==(const StoredPath&) const = default;
};

inline std::vector<StoredPath> storedPaths(const SpTdbENTITY* e, const char* key)
{
    std::vector<StoredPath> out;
    const SpTattriVALUE v = findAttribute(e->attributes, key);
    if (!v.present()) return out;
    for (SpTtLiter<SpTdrawPATH*> it(static_cast<SpTdrawPATHlst*>(v.counted())->paths); it.advance();) {
        const SpTdrawPATH* path = *it.value();
        StoredPath stored{{}, static_cast<const SpTcolor*>(path->value())};
        for (int32_t i = 0; i < path->length(); ++i) stored.instances.push_back(nameOf(path->at(i)));
        out.push_back(stored);
    }
    return out;
}

} // namespace qvxtest
