// Object Source and Face Source through the batch test drive on the corpus screw: the instance
// each names is, in the file itself, the solid of the body and a face of it.
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class EntitySourceRoad : public qvxtest::ConsoleRoad {
protected:
    EntitySourceRoad() : ConsoleRoad("quarvex-source-") {}
};

// The entity name of instance #n in the Part 21 text; empty when absent.
std::string instanceType(const std::string& text, const std::string& n)
{
    std::smatch m;
    const std::regex line("#" + n + R"(\s*=\s*([A-Z_]+)\s*\()");
    return std::regex_search(text, m, line) ? m[1].str() : std::string();
}

} // namespace

TEST_F(EntitySourceRoad, SourcesNameTheFilesSolidAndFace)
{
    QVX_REQUIRE_CORPUS(step, "step/screw.step");
    fs::copy_file(step, dir / "screw.step");
    std::stringstream file;
    file << std::ifstream(step).rdbuf();
    const struct Case {
        const char* script;
        const char* type;
    } cases[] = {{"command 32801\npick #1\n", "MANIFOLD_SOLID_BREP"}, {"command 32802\npick #1/face:1\n", "ADVANCED_FACE"}};
    for (const Case& c : cases) {
        std::ofstream(dir / "script.txt") << c.script;
        int status = -1;
        const std::string out = console("-i screw.step -o out.step", status, "script.txt");
        ASSERT_EQ(status, 0) << out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(is from STEP entity #(\d+))"))) << out;
        EXPECT_EQ(instanceType(file.str(), m[1].str()), c.type) << out;
    }
}
