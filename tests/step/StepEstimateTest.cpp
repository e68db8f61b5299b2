// The expected instance count of a file: its size, the largest number near its end, and the
// bound a file's size puts on both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "foundation/SpTstr.h"
#include "step/StepReadFile.h"

namespace fs = std::filesystem;

TEST(StepEstimate, FromSizeAndTail)
{
    // Expected values worked out by hand: size / 80, the largest '#' number of the last 800
    // bytes when above a tenth of that, never below 512 nor above size / 8.
    struct Case {
        const char* name;
        int64_t size;
        std::string tail;
        int32_t expected;
    } cases[] = {
        {"small file", 10000, "#9000=A();", 512},
        {"largest number", 1048576, "#24999=A(#25000);", 25000},
        {"number below a tenth", 1048576, "#100=A();", 13107},
        {"size alone below the floor", 20000, "#3=A();", 512},
        {"number within the bound", 20000, "#2400=A();", 2400},
        {"number beyond the bound", 20000, "#2600=A();", 2500},
        {"huge number in a comment", 1048576, "/* #99999999999999999999 */ #7=A();", 131072},
        {"number before the last 800 bytes", 1048576, "#500000=A();" + std::string(800, ' '), 13107},
    };
    const fs::path path = fs::temp_directory_path() / ("qvx-estimate-" + std::to_string(::getpid()) + ".stp");
    for (const Case& c : cases) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << std::string(size_t(c.size) - c.tail.size(), ' ') << c.tail;
        }
        ASSERT_EQ(int64_t(fs::file_size(path)), c.size) << c.name;
        const std::u16string wide = utf8ToUtf16(path.string());
        EXPECT_EQ(estimateInstanceCount(wide.c_str()), c.expected) << c.name;
    }
    fs::remove(path);
    EXPECT_EQ(estimateInstanceCount(u"/nonexistent-folder/missing.stp"), 512);
}

TEST(StepSendingSystem, HeaderTextsGiveCodeAndFlag)
{
    // Preprocessor versions and originating systems as the corpus files and the rules write them.
    struct Case {
        const char* preprocessor;
        const char* originating;
        int32_t code;
        bool flag;
    } cases[] = {
        {"OL-2.0B", "EUCLID", 8, false},        // screw.step
        {"OL-1.5A", "EUCLID-QUANTUM", 0, false}, // ec_turbine-A.stp: EUCLID must be the whole text
        {"OL-2.0B", "euclid", 8, false},
        {"", "EUCLID 3", 0, false},
        {"SwSTEP 2.0", "SolidWorks 2013", 7, true}, // bug24283_spheres.stp
        {"PRO/ENGINEER BY PARAMETRIC TECHNOLOGY CORPORATION, 2000370",
         "PRO/ENGINEER BY PARAMETRIC TECHNOLOGY CORPORATION, 2000370", 6, true}, // trj5_k1-pe-214.stp
        {"CATIA Version 5 Release 19", "CATIA V5", 3, true},
        {"catia.step interface v4", "", 2, true},
        {"SolidDesigner 2006", "", 12, true},
        {"Autodesk Inventor 2014", "", 5, true},
        {"", "THINKDESGIN 15", 5, true},
        {"EAI STEP 1.0", "UGS - NX 4", 1, false},
        {"", "UGS - NX 4", 4, false},
        {"Schott Systeme STEP", "", 15, false},
        {"SwST", nullptr, 0, false},
        {nullptr, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        int32_t code = -1;
        bool flag = !c.flag;
        detectStepSendingSystem(c.preprocessor, c.originating, code, flag);
        EXPECT_EQ(code, c.code) << (c.preprocessor ? c.preprocessor : "null") << " / "
                                << (c.originating ? c.originating : "null");
        EXPECT_EQ(flag, c.flag) << (c.preprocessor ? c.preprocessor : "null");
    }
}
