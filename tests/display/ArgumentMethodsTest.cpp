// The argument methods: point picks forwarding to their callbacks and marking accepted points,
// and the prompts of entity, point and typed-input arguments as the inputs arrive.
#include "OperationFixtures.h"

#include "display/pick/SpTargITEM.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvxtest::TestOperation;

class ArgumentMethods : public qvxtest::OperationTest {
protected:
    SpTpickENTpt* pointPick(int32_t kind, double x)
    {
        const double at[3] = {x, 0, 0};
        auto* pick = new SpTpickENTpt(point, -1, -1, kind, nullptr);
        std::copy(at, at + 3, pick->point);
        return pick;
    }
    SpTdbMODEL model;
    SpTdbTOPpt* point = new SpTdbTOPpt(0, 0, 0, &model, u"P");
};

TEST_F(ArgumentMethods, PointPicksForwardToTheirCallbacksAndMarkEachPoint)
{
    SpTrefHOLDER<SpTpickSHOWptMETHOD> open(new SpTpickSHOWptMETHOD(2, u"x"));
    SpTrefHOLDER<SpTpickENTpt> pick(pointPick(kPickCurve, 1));
    SpTrefHOLDER<SpTentARGitem> candidate(new SpTentARGitem(point, -1, -1));
    EXPECT_TRUE(open->acceptEntity(candidate.get(), nullptr, nullptr));
    EXPECT_TRUE(open->acceptPoint(pick.get(), nullptr));
    EXPECT_TRUE(open->finish(nullptr));

    static int calls;
    calls = 0;
    SpTrefHOLDER<SpTpickSHOWptMETHOD> strict(new SpTpickSHOWptMETHOD(2, u"x"));
    strict->entityFilter = [](SpTentARGitem*, SpTdrawPATH*, SpToper*) { return ++calls, false; };
    strict->pointCallback = [](SpTpickENTpt* p, SpToper*) { return ++calls, p->point[0] > 5; };
    strict->finishCallback = [](SpToper*) { return ++calls, false; };
    EXPECT_FALSE(strict->acceptEntity(candidate.get(), nullptr, nullptr));
    EXPECT_FALSE(strict->acceptPoint(pick.get(), nullptr));
    EXPECT_EQ(calls, 2);

    // An operation with this argument: a refused finish keeps it current with both picks.
    TestOperation operation(qvxtest::kPlainTitle, false);
    operation.addArg(strict.get());
    for (double x : {6.0, 7.0}) {
        SpTrefHOLDER<SpTpickENTpt> p(pointPick(x > 6.5 ? kPickVertex : kPickSurface, x));
        EXPECT_TRUE(strict->acceptPoint(p.get(), &operation));
        operation.addResult(p.get(), nullptr, false, false);
    }
    EXPECT_EQ(operation.currentArg, 0);
    EXPECT_EQ(operation.inputCount(0), 2);
    // A dot for the surface point, a cross for the exact vertex.
    ASSERT_EQ(cosmeticCount(), 2);
    EXPECT_EQ((*displaySettings.cosmeticItems)[0]->kind, kCosmeticPoint);
    EXPECT_EQ((*displaySettings.cosmeticItems)[1]->kind, kCosmeticExactPoint);
    EXPECT_DOUBLE_EQ(static_cast<SpTcosmeticPOINT*>((*displaySettings.cosmeticItems)[1])->point[0], 7.0);
    operation.undoLastInput();
    EXPECT_EQ(cosmeticCount(), 1);
    EXPECT_EQ(operation.inputCount(0), 1);
}

TEST_F(ArgumentMethods, PromptsFollowTheInputs)
{
    auto* operation = new TestOperation(qvxtest::kPlainTitle, false, 3);
    auto* three = operation->add(new SpTpickpntMETHOD(3, u"to define circle"));
    for (int32_t code : {1, 23, 3, 26}) three->allowedTypes.appendToList(code);
    auto* many = operation->add(new SpTpickMETHOD(kAnyNumber, u"to move"));
    for (int32_t code : {12, 11, 28}) many->allowedTypes.appendToList(code);
    auto* one = operation->add(new SpTpickMETHOD(1, u"to hide"));
    one->allowedTypes.appendToList(22);
    operationManager.start(operation);

    std::vector<std::string> prompts{batchPrompt.text.toUtf8()};
    for (int i = 0; i < 3; ++i) {
        SpTrefHOLDER<SpTpickENTpt> p(pointPick(kPickCurve, i));
        operation->addResult(p.get(), nullptr, false, false);
        operationManager.proceed();
        prompts.push_back(batchPrompt.text.toUtf8());
    }
    EXPECT_TRUE(viewState.hasMouse(kMouseSinglePick));
    SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(point, -1, -1));
    operation->addResult(item.get(), nullptr, false, false);
    operationManager.proceed();
    prompts.push_back(batchPrompt.text.toUtf8());
    viewState.setMouse(kMouseBoxPick);
    viewState.clearMouse(kMouseSinglePick);
    operationManager.proceed();
    prompts.push_back(batchPrompt.text.toUtf8());
    viewState.clearMouse(kMouseBoxPick);
    viewState.setMouse(kMouseSinglePick);
    operationManager.completeArgument();
    prompts.push_back(batchPrompt.text.toUtf8());
    EXPECT_EQ(prompts, (std::vector<std::string>{
                           "Pick 1st point on Curve,Edge,Point,Vertex to define circle",
                           "Pick 2nd point on Curve,Edge,Point,Vertex to define circle",
                           "Pick 3rd point on Curve,Edge,Point,Vertex to define circle",
                           "Pick Assembly,Body,Top Level Entity to move",
                           "Pick more Assembly,Body,Top Level Entity to move, or click the smily face to finish",
                           "Draw rectangular region to select objects inside; Right Mouse click returns to Single Selection",
                           "Pick Face to hide",
                       }));
    // The first entity-pick argument took the next pick-set number, the second the one after.
    EXPECT_EQ(one->pickSet, many->pickSet + 1);
    EXPECT_EQ(glWindowContext.anyNumber, 0);
}

} // namespace
