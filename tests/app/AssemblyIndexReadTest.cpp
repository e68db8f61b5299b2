// The assembly index reader over hostile indexes: every fuzz seed replayed through the fuzz entry;
// definitions that would come to hold themselves and nesting beyond what the tree's walks take are
// refused; part files are only asked about through the probe, never opened when it refuses.
#include "fuzz/AssemblyIndexFuzzEntry.h"
#include "support/LogCapture.h"
#include "support/SeedReplay.h"

#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbPOINT.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(AssemblyIndexFuzzSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    EXPECT_GT(qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/asm-fuzz-seeds", asmIndexFuzzOne), 0);
}

// Each part file read makes one point; the names asked for are kept.
std::vector<std::u16string> partsRead;
bool readPointPart(SpTdbMODEL* model, const char16_t* path, const char16_t*, SpTresultLIST& made, bool&, bool&,
                   SpTsourceIDtable*)
{
    partsRead.emplace_back(path);
    made.appendToList(new SpTdbTOPpt(1.0, 2.0, 3.0, model, nullptr));
    return true;
}

int64_t everyPartIsThere(const char16_t*)
{
    return 10;
}

struct IndexRead {
    explicit IndexRead(const std::string& text)
    {
        partsRead.clear();
        SpTstepaFILE index(readPointPart, u"/nowhere/asm.stpa", &model, &renamed);
        index.probePart = everyPartIsThere;
        std::istringstream in(text);
        made.reset(index.read(in));
        failed = index.failed;
        log = capture.str();
    }
    qvxtest::LogToString capture;
    SpTdbMODEL model;
    SpTsourceIDtable renamed;
    std::unique_ptr<SpTresultLIST> made;
    bool failed = false;
    std::string log;
};

SpTdbINSTANCE* onlyRoot(const SpTresultLIST& made)
{
    return made.count() == 1 ? static_cast<SpTdbINSTANCE*>(made.head->value) : nullptr;
}

// A member naming the definition whose members it is among: as a sub-assembly it is refused and
// the tree dropped; as a part it reads its part file into a definition of its own.
TEST(AssemblyIndexRead, AMemberNamingItsOwnDefinitionMakesNoCycle)
{
    {
        IndexRead r("1.\nType = 0\nSubAssemblyName = a\nEnd = 1\nType = 1\nSubAssemblyName = p.stp\nEnd = 0\n"
                    "Type = 2\nSubAssemblyName = a\nEnd = 0\nType = 1\nSubAssemblyName = p.stp\nEnd = 1\n"
                    "Type = 1\nSubAssemblyName = p.stp\nEnd = 1\n");
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.made->count(), 0);
        EXPECT_NE(r.log.find("Wrong component in subassembly"), std::string::npos) << r.log;
    }
    {
        // The inline root "x" and the part x.stp share the key "x".
        for (const char* root : {"x", "x.stp"}) {
            SCOPED_TRACE(root);
            IndexRead r(std::string("1.\nType = 0\nSubAssemblyName = ") + root +
                        "\nEnd = 1\nType = 1\nSubAssemblyName = x.stp\nEnd = 1\n");
            EXPECT_FALSE(r.failed) << r.log;
            SpTdbINSTANCE* top = onlyRoot(*r.made);
            ASSERT_NE(top, nullptr) << r.log;
            ASSERT_NE(top->definition, nullptr);
            SpTdbINSTANCE* member = nullptr;
            int points = 0;
            for (auto* n = top->definition->members.head; n; n = n->next == top->definition->members.head ? nullptr : n->next) {
                if (n->value->type == kTypeAssembly) member = static_cast<SpTdbINSTANCE*>(n->value);
                else ++points;
            }
            ASSERT_NE(member, nullptr);
            // A root named as the part reads the part itself too.
            EXPECT_EQ(points, std::string(root) == "x" ? 0 : 1);
            ASSERT_NE(member->definition, nullptr);
            EXPECT_NE(member->definition, top->definition);
            EXPECT_EQ(member->definition->memberCount(), 1);
            EXPECT_EQ(partsRead.size(), std::string(root) == "x" ? 1u : 2u);
        }
    }
}

// Sub-assemblies nested deeper than the model's walks take are refused with the tree; the depth
// the model allows still reads.
TEST(AssemblyIndexRead, NestingBeyondTheModelsLevelsIsRefused)
{
    auto nested = [](int levels) {
        std::string text = "1.\nType=0\nSubAssemblyName=d0\nEnd=1\n";
        for (int k = 1; k < levels; ++k) text += "Type=2\nSubAssemblyName=d" + std::to_string(k) + "\nEnd=1\n";
        return text + "Type=1\nSubAssemblyName=p.stp\nEnd=1\n";
    };
    IndexRead deepest(nested(kMaxAssemblyLevels));
    EXPECT_FALSE(deepest.failed) << deepest.log.substr(0, 2000);
    EXPECT_EQ(deepest.made->count(), 1);
    for (int levels : {kMaxAssemblyLevels + 1, 40000}) {
        SCOPED_TRACE(levels);
        IndexRead r(nested(levels));
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.made->count(), 0);
        EXPECT_NE(r.log.find("File format error"), std::string::npos) << r.log.substr(0, 2000);
        EXPECT_TRUE(partsRead.empty());
    }
}

} // namespace
