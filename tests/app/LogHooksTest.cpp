// The message log's labels once start-up has connected it to the model database.
#include "app/startup/LogHooks.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include "BoxEntity.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(LogHooks, EntityLabelsAndSources)
{
    connectLogHooks();
    SpTdbMODEL* model = newModel();
    auto* curve = new BoxEntity(kTypeCurve, model, 0, 1);
    curve->setName(&model->names, u"edge7");
    curve->setSourceId(kSourceIges, 41, -1);
    auto* body = new BoxEntity(kTypeBody, model, 0, 1);
    body->setSourceId(kSourceXt, 12, 5);
    {
        qvxtest::LogToString log;
        msgLog.logEntitySource(curve);
        msgLog.logEntitySource(body);
        const SpTwstr bodyName(std::u16string(body->getName()));
        EXPECT_EQ(log.str(), "edge7 [Curve] is from IGES entity DE #41\n" + bodyName.toUtf8() +
                                 " [Body] is from Xt entity #12, node_id = #5\n");
    }
    EXPECT_EQ(SpTmsgLOG::getHooks().currentUnits(), &model->units);
    newModel();
}

} // namespace
