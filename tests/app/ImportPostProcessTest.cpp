// Import post-processing: stray entities of the new read, body preparation, the two model sizes,
// the sender reset, the work estimate, source ids and the saa-only road.
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "app/startup/TranslatorOptions.h"
#include "foundation/SpTtolerances.h"
#include "BoxEntity.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ImportPostTest : public ::testing::Test {
protected:
    void SetUp() override { model = newModel(); }
    void TearDown() override
    {
        importServices = SpTimportSERVICES();
        translatorOptions = TranslatorOptions();
        newModel();
    }
    bool inModel(SpTdbTOPent* e) const
    {
        for (int32_t i = 1; i < model->entities.count; ++i)
            if (model->entities.items[i] == e) return true;
        return false;
    }
    SpTdbMODEL* model = nullptr;
};

TEST_F(ImportPostTest, FarPointIsDroppedAndSizesComeFromTheRest)
{
    auto* body = new BoxEntity(kTypeBody, model, 0, 1000, 6);
    auto* curve = new BoxEntity(kTypeCurve, model, -10, 10);
    auto* far = new BoxEntity(kTypePoint, model, 2e9, 2e9);
    SpTresultLIST results, fresh;
    results.appendToList(body);
    results.appendToList(curve);
    results.appendToList(far);
    translatorOptions.sendingSystemCode = 17;
    translatorOptions.senderSpecialHandling = 1;
    addImportedEntities(model, &results, fresh, false, 0, toleranceSettings);
    EXPECT_FALSE(inModel(far));
    EXPECT_TRUE(inModel(body));
    EXPECT_EQ(fresh.count(), 2);
    EXPECT_EQ(results.count(), 2);
    EXPECT_DOUBLE_EQ(docData.modelSize, 1010.0) << "curve -10 and body 1000";
    EXPECT_DOUBLE_EQ(docData.surfaceSize, 1000.0);
    EXPECT_EQ(translatorOptions.sendingSystemCode, 0);
    EXPECT_EQ(translatorOptions.senderSpecialHandling, 0);
}

TEST_F(ImportPostTest, BodyLimitIsTighterThanOtherEntities)
{
    auto* body = new BoxEntity(kTypeBody, model, 0, 5e8, 1);
    auto* curve = new BoxEntity(kTypeCurve, model, 0, 5e8);
    SpTresultLIST results, fresh;
    results.appendToList(body);
    results.appendToList(curve);
    addImportedEntities(model, &results, fresh, false, 0, toleranceSettings);
    EXPECT_FALSE(inModel(body));
    EXPECT_TRUE(inModel(curve));
    EXPECT_EQ(fresh.count(), 1);
}

TEST_F(ImportPostTest, SharedEntityIsNeverStray)
{
    auto* far = new BoxEntity(kTypePoint, model, 3e9, 3e9);
    SpTrefHOLDER<BoxEntity> otherHolder(far);
    SpTresultLIST results, fresh;
    results.appendToList(far);
    addImportedEntities(model, &results, fresh, false, 0, toleranceSettings);
    EXPECT_TRUE(inModel(far));
    EXPECT_EQ(fresh.count(), 1);
}

TEST_F(ImportPostTest, StraysOfEarlierReadsStay)
{
    auto* earlier = new BoxEntity(kTypePoint, model, 2e9, 2e9);
    auto* now = new BoxEntity(kTypeCurve, model, 0, 1);
    SpTresultLIST results, fresh;
    results.appendToList(now);
    addImportedEntities(model, &results, fresh, false, 0, toleranceSettings);
    EXPECT_TRUE(inModel(earlier));
}

TEST_F(ImportPostTest, FailedBodiesAreDroppedSenderStillReset)
{
    importServices.prepareBody = [](SpTdbTOPent*, bool, int32_t, SpTtolerances&) { return false; };
    auto* body = new BoxEntity(kTypeBody, model, 0, 1, 2);
    SpTresultLIST results, fresh;
    results.appendToList(body);
    translatorOptions.sendingSystemCode = 5;
    addImportedEntities(model, &results, fresh, false, 0, toleranceSettings);
    EXPECT_TRUE(fresh.isEmpty());
    EXPECT_FALSE(inModel(body));
    EXPECT_EQ(translatorOptions.sendingSystemCode, 0);
}

TEST_F(ImportPostTest, WorkEstimate)
{
    SpTresultLIST results;
    auto* body = new BoxEntity(kTypeBody, model, 0, 1, 7);
    auto* point = new BoxEntity(kTypePoint, model, 0, 0);
    results.appendToList(body);
    results.appendToList(point);
    EXPECT_DOUBLE_EQ(estimateImportWork(results), 701.0);
}

TEST_F(ImportPostTest, SaaStructureOnlyAddsNothing)
{
    translatorOptions.saaStructureOnly = 1;
    auto* body = new BoxEntity(kTypeBody, model, 0, 1, 1);
    SpTresultLIST results;
    results.appendToList(body);
    docData.modelSize = -1;
    EXPECT_TRUE(finishImport(model, results, false, 0));
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(docData.modelSize, -1) << "no post-processing ran";
}

TEST_F(ImportPostTest, SourceIdsRenameEntities)
{
    auto* a = new BoxEntity(kTypeCurve, model, 0, 1);
    auto* b = new BoxEntity(kTypeCurve, model, 0, 1);
    auto* c = new BoxEntity(kTypeCurve, model, 0, 1);
    a->setName(&model->names, u"first");
    b->setName(&model->names, u"second");
    c->setName(&model->names, u"third");
    SpTsourceIDtable table;
    recordSourceId(table, u"PART", u"first");
    recordSourceId(table, u"PART_", u"second");
    recordSourceId(table, u"", u"third");
    recordSourceId(table, nullptr, u"third");
    recordSourceId(table, u"X", u"nobody");
    EXPECT_EQ(table.count, 3);
    applySourceIds(table, model->names);
    EXPECT_EQ(std::u16string(a->getName()), u"PART_1");
    EXPECT_EQ(std::u16string(b->getName()), u"PART_2");
    EXPECT_EQ(std::u16string(c->getName()), u"third");
}

TEST_F(ImportPostTest, SourceIdNumbersBeyondFourDigits)
{
    auto* holder = new BoxEntity(kTypeCurve, model, 0, 1);
    auto* renamed = new BoxEntity(kTypeCurve, model, 0, 1);
    holder->setName(&model->names, u"BOLT_123456");
    renamed->setName(&model->names, u"source");
    SpTsourceIDtable table;
    recordSourceId(table, u"BOLT", u"source");
    applySourceIds(table, model->names);
    EXPECT_EQ(std::u16string(renamed->getName()), u"BOLT_123457");
}

} // namespace
