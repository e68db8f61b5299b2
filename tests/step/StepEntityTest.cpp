// Entity bases: generic entities and complex instances read from records and written back,
// the skip instance, use counts and the converted-entity cache.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "StepTestSupport.h"
#include "step/SpTstepSCHEMAtable.h"
#include "support/CountedItem.h"
#include "support/LogCapture.h"

using qvxtest::renderItem;
using qvxtest::SchemaFile;
using qvxtest::StepText;

namespace {

// Codes 14 A, 15 B, 16 C (skipped), 17 D.
const char* const schemaBody = "= A\n= B\n- C\n= D\n/* End_of_File */\n";

// Feeds one set of records through the reader and keeps what is needed to write them again.
// Members initialise in declaration order, so ctx must stay above text, whose initialiser takes
// its address. The schema is loaded twice, into ctx to turn names into codes while reading and
// into names to turn codes back into names while writing.
struct ReadFile {
    explicit ReadFile(const std::string& records) : text("DATA;\n" + records + "\nENDSEC;\n", &ctx)
    {
        SchemaFile schema(schemaBody);
        loaded = ctx.schema.loadFile(schema.str()) && names.loadFile(schema.str());
        read = qvxtest::readStepDataRecords(text.in, ctx);
    }
    std::string write(int32_t number)
    {
        std::ostringstream out;
        SpTstepLN writer(nullptr, &out, nullptr);
        writer.nameTable = &names;
        // An unknown number gives an empty string. The type code picks the cast: complex instances
        // write their parts, and anything else is taken to be a generic entity.
        SpTstepAent* e = ctx.entityById(number);
        if (e && e->typeCode == stepComplexCode)
            static_cast<SpTstepCMPLXent*>(e)->writeRecord(writer, number);
        else if (e)
            static_cast<SpTstepGENent*>(e)->writeRecord(writer, number);
        return out.str();
    }
    SpTstepREADctx ctx;
    SpTstepNAMEtable names;
    StepText text;
    bool loaded = false;
    bool read = false;
};

} // namespace

TEST(StepEntity, GenericEntitiesHoldTheirValuesAndWriteBack)
{
    qvxtest::LogToString log;
    // The blanks around '=' in #9 are not kept, while the doubled quote in #10 must come back
    // doubled.
    ReadFile f("#9 = A('a',$,*,#5,(1,2.5),.X.,.T.);\n#10=B(LENGTH_MEASURE(2.5),'It''s');");
    ASSERT_TRUE(f.loaded);
    EXPECT_TRUE(f.read);
    auto* a = dynamic_cast<SpTstepGENent*>(f.ctx.entityById(9));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->typeCode, 14);
    std::string kinds;
    for (int32_t i = 0; i < a->parameters.count; ++i)
        kinds += renderItem(a->parameters[i]) + " ";
    EXPECT_EQ(kinds, "S:a U D R5 L(I1 F2.5) E:.X. B1 ");
    EXPECT_EQ(f.write(9), "#9=A('a',$,*,#5,(1,2.5),.X.,.T.);\n");
    EXPECT_EQ(f.write(10), "#10=B(LENGTH_MEASURE(2.5),'It''s');\n");
    // A typed record writes its own parameters between the record's ends.
    std::ostringstream out;
    SpTstepLN writer(nullptr, &out, nullptr);
    writer.nameTable = &f.names;
    // The record number comes from the argument, so the entity read as #9 writes itself as #3
    // here.
    a->beginRecord(writer, 3);
    writer.writeInt(1);
    SpTstepAent::endRecord(writer);
    EXPECT_EQ(out.str(), "#3=A(1);\n");
    EXPECT_EQ(log.str(), "");
}

// Parts keep file order; a part without a class is skipped and not kept.
TEST(StepEntity, ComplexInstancesHoldTheirPartsInFileOrder)
{
    qvxtest::LogToString log;
    // C is dropped together with its nested list, so D, A and B end up at indexes 0, 1 and 2.
    ReadFile f("#3=(D(1) C('x',(2)) A('y') B());\n#4=A(#3);");
    auto* c = dynamic_cast<SpTstepCMPLXent*>(f.ctx.entityById(3));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->parts.count, 3);
    EXPECT_EQ(c->parts[0]->typeCode, 17);
    EXPECT_EQ(c->findPart(14), c->parts[1]);
    EXPECT_EQ(c->findPart(16), nullptr);
    EXPECT_EQ(f.write(3), "#3=(D(1)A('y')B());\n");
    EXPECT_NE(f.ctx.entityById(4), nullptr);
    EXPECT_EQ(log.str(), "");
}

TEST(StepEntity, SkippedRecordsUseTheOneSkipInstance)
{
    SpTstepAent* skip = stepSkipInstance();
    {
        // The skipped records must be consumed to their end, nested list included, or #3 would not
        // be found.
        ReadFile f("#1=C((1,2),'x');\n#2=UNKNOWN(3);\n#3=A(4);");
        EXPECT_EQ(f.ctx.entityById(1), nullptr);
        EXPECT_EQ(f.ctx.entityById(2), nullptr);
        EXPECT_NE(f.ctx.entityById(3), nullptr);
        int32_t mode = 0, code = 0;
        EXPECT_FALSE(f.ctx.classifyName("UNKNOWN", mode, code));
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(createStepEntity("C", f.ctx, false), skip);
    }
    // The skip instance is shared, so it has to survive the end of the context that met it.
    EXPECT_EQ(stepSkipInstance(), skip);
    EXPECT_EQ(skip->typeCode, 0);
}

// The count stops at its ceiling and stays there: an instance used that often never looks unused.
TEST(StepEntity, UseCountsSaturate)
{
    SpTstepGENent e(14);
    e.addUse();
    e.addUse();
    e.dropUse();
    EXPECT_EQ(e.useCount, 1);
    // The count stands at 1, so 65534 calls reach 65535 and the other 4466 change nothing.
    for (int i = 0; i < 70000; ++i)
        e.addUse();
    EXPECT_EQ(e.useCount, 65535);
    // More drops than the ceiling: once saturated, the count ignores them too.
    for (int i = 0; i < 70000; ++i)
        e.dropUse();
    EXPECT_EQ(e.useCount, 65535);
}

TEST(StepEntity, ClearingTheCacheReleasesEachObjectOnce)
{
    // The cache is shared by the whole process, so entries left by earlier tests are cleared
    // first.
    clearConvertedEntityCache();
    EXPECT_EQ(convertedEntityCacheCount(), 0);
    std::string deleted;
    SpTstepGENent point(58), vertex(299), edge(132);
    SpTrCOUNT* slots[3] = {new CountedItem('p', &deleted), new CountedItem('v', &deleted), new CountedItem('e', &deleted)};
    SpTstepAent* entities[3] = {&point, &vertex, &edge};
    for (int i = 0; i < 3; ++i) {
        SpTrCOUNT::addRef(slots[i]);
        // The cache gets the slot's address and sets the slot to null when cleared, so slots must
        // outlive the entries.
        cacheConvertedEntity(entities[i], &slots[i]);
    }
    // The point is also held elsewhere: the cache takes only its own reference away.
    SpTrCOUNT::addRef(slots[0]);
    // A separate copy of the pointer is needed because clearing nulls slots[0].
    SpTrCOUNT* other = slots[0];
    clearConvertedEntityCache();
    // Each deleted item adds its letter. The edge goes before the vertex although it was cached
    // after it, and p is missing because one reference remains.
    EXPECT_EQ(deleted, "ev");
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(convertedEntityCacheCount(), 0);
    SpTrCOUNT::release(other);
    EXPECT_EQ(deleted, "evp");
}
