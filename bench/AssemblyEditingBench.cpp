// Pasting a large assembly from the tree: a top-level instance whose definition places a
// ten-part definition 100 times (1,000 part occurrences, each with a colour of its own on its
// path) goes into the definition of another top-level instance, its colours carried over.
#include "app/assembly/SpTassmVIEWcore.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kParts = 10;
constexpr int kPlacements = 100;

template <class T>
T* member(SpTdbMODEL& model, SpTdbINSTgroup* definition, T* entity)
{
    definition->addMember(entity);
    model.releaseEntitySlot(entity);
    return entity;
}

struct PasteScene {
    PasteScene()
    {
        auto* leaf = new SpTdbINSTgroup(&model.names, nullptr);
        for (int i = 0; i < kParts; ++i) parts.push_back(member(model, leaf, new SpTdbTOPpt(i, 0, 0, &model, nullptr)));
        auto* holder = new SpTdbINSTgroup(&model.names, nullptr);
        for (int i = 0; i < kPlacements; ++i) member(model, holder, new SpTdbINSTANCE(leaf, &model, nullptr));
        moved = new SpTdbINSTANCE(holder, &model, nullptr);
        int i = 0;
        for (SpTpLiter<SpTdbTOPent> it(holder->members); it.advance(); ++i)
            for (SpTdbTOPent* part : parts) {
                SpTdrawPATH path;
                path.push(moved);
                path.push(it.item());
                part->setPathColor(&path, new SpTcolor(float(i % 7) / 7, 0.5f, 0.5f));
            }
        target = new SpTdbINSTANCE(new SpTdbINSTgroup(&model.names, nullptr), &model, nullptr);
        view.tree.build(&model);
    }
    SpTdbMODEL model;
    std::vector<SpTdbTOPent*> parts;
    SpTdbINSTANCE* moved;
    SpTdbINSTANCE* target;
    SpTassmVIEWcore view;
};

void BM_PasteAssemblyWithOccurrenceColours(benchmark::State& state)
{
    int64_t carried = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<PasteScene>();
        scene->view.addToSelection(scene->view.tree.findNode(scene->moved, nullptr), nullptr, 0);
        scene->view.cutSelection();
        scene->view.clearSelection();
        scene->view.addToSelection(scene->view.tree.findNode(scene->target, nullptr), nullptr, 0);
        state.ResumeTiming();
        scene->view.pasteIntoSelection(&scene->model);
        state.PauseTiming();
        SpTdrawPATH path;
        path.push(scene->target);
        path.push(scene->moved);
        SpTpLiter<SpTdbTOPent> first(scene->moved->definition->members);
        first.advance();
        path.push(first.item());
        carried = scene->parts[0]->getPathColor(&path) != nullptr;
        scene->view.clearSelection();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["colour carried"] = double(carried);
}
BENCHMARK(BM_PasteAssemblyWithOccurrenceColours)->Unit(benchmark::kMillisecond);

} // namespace
