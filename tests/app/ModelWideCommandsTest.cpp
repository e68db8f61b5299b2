// The whole-model commands of the frame: Change Units scales the model, its sizes and the zoom
// by the ratio of the units (worked by hand), a model without units only takes them; Delete All
// asks first and removes every entity of its kind, the coordinate systems and drawings too.
#include "app/frame/FrameMenus.h"
#include "app/frame/ModelWideCommands.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/SpTdrawITEM.h"
#include "display/render/ShowOnlyFilters.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTlengthUNITS.h"
#include "measure/MarkupEditing.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/edit/SpTdeleteENT.h"
#include "operations/framework/CommandTable.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class ModelWideCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerModelWideCommands();
        useBatchPorts();
        windowPorts.answers.clear();
        savedHalfHeight = viewState.halfHeight;
    }
    void TearDown() override
    {
        windowPorts.answers.clear();
        viewState.halfHeight = savedHalfHeight;
        newModel();
    }
    // A model in the units with one point at p.
    SpTdbTOPpt* modelWithPoint(SpTlengthUNITS::Base base, SpTlengthUNITS::Prefix prefix, const double (&p)[3])
    {
        SpTdbMODEL* model = newModel();
        model->units = SpTlengthUNITS(base);
        model->units.prefix = prefix;
        // The point enters the model it is made in.
        return new SpTdbTOPpt(p[0], p[1], p[2], model, nullptr);
    }
    float savedHalfHeight = 0;
};

} // namespace

TEST_F(ModelWideCommands, ChangingUnitsScalesModelSizesAndZoomByTheRatioOfTheUnits)
{
    using U = SpTlengthUNITS;
    const struct Case {
        U::Base base;
        U::Prefix prefix;
        int32_t command;
        double before[3], after[3];
        float halfHeight;
        const char* line;
        bool warned;
    } cases[] = {
        // 25.4 mm to the inch.
        {U::Meters, U::Milli, 33000, {25.4, 50.8, -12.7}, {1, 2, -0.5}, 10.0f, "Current Units is changed to Inches", true},
        {U::Inches, U::NoPrefix, 33001, {1, 2, -0.5}, {25.4, 50.8, -12.7}, 6451.6f, "Current Units is changed to Milli Meters",
         true},
        // 1000 mm to the metre; a mile is 5280 feet of 12 inches.
        {U::Meters, U::Milli, 33002, {1500, 0, 0}, {1.5, 0, 0}, 0.254f, "Current Units is changed to Meters", true},
        {U::Miles, U::NoPrefix, 33003, {1, 0, 0}, {5280, 0, 0}, 1341120.0f, "Current Units is changed to Feet", true},
        // No units: they are only taken.
        {U::Unspecified, U::NoPrefix, 33002, {1500, 0, 0}, {1500, 0, 0}, 254.0f, "Current Units is changed to Meters", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SpTdbTOPpt* point = modelWithPoint(c.base, c.prefix, c.before);
        viewState.halfHeight = 254.0f;
        qvxtest::LogToString log;
        ASSERT_TRUE(isCommandEnabled(c.command));
        ASSERT_EQ(runCommand(c.command), SpTcommandRESULT::ran);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(point->point[k], c.after[k], 1e-9 * (1 + std::fabs(c.after[k])));
        EXPECT_NEAR(viewState.halfHeight, c.halfHeight, 1e-6 * c.halfHeight);
        const std::string text = log.str();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(text.find("Imported dimensions are not scaled by units change.") != std::string::npos, c.warned) << text;
        // The model's own unit is grey now.
        EXPECT_FALSE(isCommandEnabled(c.command));
        EXPECT_EQ(runCommand(c.command), SpTcommandRESULT::disabled);
    }
}

TEST_F(ModelWideCommands, EveryUnitCommandIsEnabledForAModelWithoutUnitsAndTheModelsOwnIsGrey)
{
    const int32_t ids[] = {33000, 33001, 33002, 33003, 33004, 33005, 33006, 33007, 33008, 33009};
    const double p[3] = {1, 2, 3};
    modelWithPoint(SpTlengthUNITS::Unspecified, SpTlengthUNITS::NoPrefix, p);
    for (int32_t id : ids) EXPECT_TRUE(isCommandEnabled(id)) << id;
    // Microns: IGES unit flag 9.
    modelWithPoint(SpTlengthUNITS::Meters, SpTlengthUNITS::Micro, p);
    for (int32_t id : ids) EXPECT_EQ(isCommandEnabled(id), id != 33006) << id;
}

TEST_F(ModelWideCommands, DeleteAllRemovesItsKindOnlyAfterOk)
{
    const double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const struct Case {
        int32_t command;
        const char* answer;
        bool removed;
    } cases[] = {
        {33077, "ok", true}, {33077, "cancel", false}, {33261, "ok", true},
        {33261, "cancel", false}, {32979, "ok", true}, {32979, "cancel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.answer);
        const double p[3] = {1, 2, 3};
        modelWithPoint(SpTlengthUNITS::Meters, SpTlengthUNITS::Milli, p);
        SpTdbMODEL* model = docData.currentModel;
        for (const char16_t* name : {u"A", u"B", u"C"}) model->addLcs(new SpTdbLCS(frame, &model->names, name));
        model->addDrawing(new SpTdbDRAWING(&model->names, u"Sheet", 0, 0));
        ASSERT_TRUE(isCommandEnabled(c.command));
        windowPorts.answers.push(SpTwstr::fromUtf8(c.answer));
        ASSERT_EQ(runCommand(c.command), SpTcommandRESULT::ran);
        EXPECT_TRUE(windowPorts.answers.empty());
        SpTdrawPATH path(4);
        const bool points = model->findFirstOfType(kTypePoint, path) != nullptr;
        // Each command takes its own kind only.
        EXPECT_EQ(points, !(c.command == 33077 && c.removed));
        EXPECT_EQ(model->hasLcs(), !(c.command == 33261 && c.removed));
        EXPECT_EQ(model->hasDrawings(), !(c.command == 32979 && c.removed));
        if (c.removed && c.command != 33077) EXPECT_FALSE(isCommandEnabled(c.command));
    }
}

TEST_F(ModelWideCommands, EchoedItemsLogTheirCaptionBeforeTheyRunAndOthersLogNothing)
{
    connectFrameMenuEcho();
    const struct Case {
        int32_t command;
        const char* answer;
        const char* first;
    } cases[] = {
        {32822, nullptr, "-------- Show Current Units\n"},
        {33000, nullptr, "-------- Inches\n[Warning]:"},
        {33009, nullptr, "-------- Microinches\n[Warning]:"},
        // Delete All asks instead; a cancelled one leaves the log alone.
        {33077, "cancel", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const double p[3] = {1, 2, 3};
        modelWithPoint(SpTlengthUNITS::Meters, SpTlengthUNITS::Milli, p);
        if (c.answer) windowPorts.answers.push(SpTwstr::fromUtf8(c.answer));
        qvxtest::LogToString log;
        ASSERT_EQ(runCommand(c.command), SpTcommandRESULT::ran);
        const std::string text = log.str();
        if (!*c.first) EXPECT_EQ(text, "");
        else EXPECT_EQ(text.rfind(c.first, 0), 0u) << text;
        EXPECT_EQ(text.find("--------", 1), std::string::npos) << text;
    }
}

TEST_F(ModelWideCommands, DeleteAllDuringAnOperationAsksToCancelItFirst)
{
    const struct Case {
        std::vector<const char*> answers;
        bool operationLeft, pointsLeft;
    } cases[] = {
        {{"no"}, true, true},
        {{"yes", "cancel"}, false, true},
        {{"yes", "ok"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.back());
        const double p[3] = {1, 2, 3};
        modelWithPoint(SpTlengthUNITS::Meters, SpTlengthUNITS::Milli, p);
        operationManager.start(new SpTdeleteENT);
        ASSERT_NE(operationManager.currentOperation(), nullptr);
        for (const char* answer : c.answers) windowPorts.answers.push(SpTwstr::fromUtf8(answer));
        ASSERT_EQ(runCommand(33077), SpTcommandRESULT::ran);
        EXPECT_TRUE(windowPorts.answers.empty());
        EXPECT_EQ(operationManager.currentOperation() != nullptr, c.operationLeft);
        SpTdrawPATH path(4);
        EXPECT_EQ(docData.currentModel->findFirstOfType(kTypePoint, path) != nullptr, c.pointsLeft);
        operationManager.cancelAll();
    }
}

// Move Markup Text, Modify Markup Text and Delete All > Markups are enabled together: by a markup
// anywhere in the model (inside an assembly too), or in a drawing shown alone by a markup among
// its members only.
TEST_F(ModelWideCommands, TheMarkupCommandsShareOneRule)
{
    registerMarkupEditingCommands();
    enum Where { nowhere, topLevel, inAssembly, inShownDrawing, besideShownDrawing };
    const struct Case {
        Where where;
        bool enabled;
    } cases[] = {{nowhere, false}, {topLevel, true}, {inAssembly, true}, {inShownDrawing, true}, {besideShownDrawing, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.where));
        SpTdbMODEL* model = newModel();
        const double p[3] = {1, 2, 3};
        new SpTdbTOPpt(p[0], p[1], p[2], model, nullptr);
        if (c.where == topLevel || c.where == besideShownDrawing) new SpTdbMARKUP(model, u"Note");
        if (c.where == inAssembly) {
            auto* group = new SpTdbINSTgroup(&model->names, u"Part");
            ASSERT_TRUE(group->addMember(new SpTdbMARKUP(nullptr, u"Note")));
            new SpTdbINSTANCE(group, model, u"Placed");
        }
        if (c.where == inShownDrawing || c.where == besideShownDrawing) {
            auto* drawing = new SpTdbDRAWING(&model->names, u"Sheet", 0, 1);
            model->addDrawing(drawing);
            if (c.where == inShownDrawing) drawing->addEntity(new SpTdbMARKUP(model, u"Note"));
            showOnlyDrawing(drawing, false);
        }
        for (int32_t id : {32968, 32969, 32978}) EXPECT_EQ(isCommandEnabled(id), c.enabled) << id;
        resetModelDisplayItems();
        displaySettings.flags &= ~kRotateInScreenPlane;
    }
}
