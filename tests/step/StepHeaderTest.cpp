// FILE_NAME and FILE_SCHEMA of real files: the texts read, the sending system they name and
// the application protocol of the schema names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "StepTestSupport.h"
#include "foundation/TranslatorOptions.h"
#include "step/SpTstepHEADER.h"
#include "support/Corpus.h"

namespace {

// The HEADER text after the keyword, the cursor on its '('; empty when the file is absent.
std::string headerRecord(const std::string& file, const std::string& keyword)
{
    std::ifstream in(qvxtest::corpusFile("step/" + file), std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    // The first occurrence wins, so a keyword that also stood earlier in the file, in a comment
    // say, would be taken instead of the record.
    const size_t at = text.find(keyword);
    if (at == std::string::npos) return {};
    // The slice runs to ENDSEC, so it can carry records that follow the wanted one. Without an
    // ENDSEC, end is npos and substr clamps the huge length to the end of the text.
    const size_t end = text.find("ENDSEC", at);
    return text.substr(at + keyword.size(), end - at - keyword.size());
}

} // namespace

TEST(StepHeader, CorpusFilesNameTheirSendingSystemAndProtocol)
{
    // Values read off each file's HEADER by eye.
    struct Case {
        const char* file;
        // Null means that no sending system is checked for the file; its code and flag are then
        // not compared.
        const char* originating;
        int32_t code;
        bool flag;
        int32_t schema;
    } cases[] = {
        {"screw.step", "EUCLID", 8, false, 214},
        {"ec_turbine-A.stp", "EUCLID-QUANTUM", 0, false, 214},
        {"bug24283_spheres.stp", "SolidWorks 2013", 7, true, 214},
        {"trj5_k1-pe-214.stp", "PRO/ENGINEER BY PARAMETRIC TECHNOLOGY CORPORATION, 2000370", 6, true, 214},
        {"trj3_s1-ct-203.stp", nullptr, -1, false, 203},
    };
    for (const Case& c : cases) {
        const std::string name = headerRecord(c.file, "FILE_NAME");
        const std::string schema = headerRecord(c.file, "FILE_SCHEMA");
        // The skip returns from the whole test, so the rows after a missing file are not run
        // either.
        if (name.empty() || schema.empty()) GTEST_SKIP() << c.file << " not in the corpus";
        qvxtest::StepText nameText(name);
        SpTstepFILEname fileName;
        fileName.readParameters(nameText.in);
        if (c.originating) {
            EXPECT_STREQ(fileName.originatingSystem.text(), c.originating) << c.file;
            // Both options start at values the row does not expect: -1 is no expected code among
            // the rows that reach this, and the flag is the opposite of the expected one. A
            // detection that leaves them alone therefore fails, also where false is expected.
            translatorOptions.sendingSystemCode = -1;
            translatorOptions.senderCompanionFlag = !c.flag;
            fileName.detectSendingSystem();
            EXPECT_EQ(translatorOptions.sendingSystemCode, c.code) << c.file;
            EXPECT_EQ(translatorOptions.senderCompanionFlag, c.flag) << c.file;
        }
        EXPECT_FALSE(fileName.isOwnFile()) << c.file;

        qvxtest::StepText schemaText(schema);
        SpTstepFILEschema fileSchema;
        fileSchema.readParameters(schemaText.in);
        EXPECT_EQ(fileSchema.schemas.count, 1) << c.file;
        EXPECT_EQ(fileSchema.schemaCode(), c.schema) << c.file;
    }
    // The options are global to the process, so the values left by the last row would otherwise
    // reach later tests.
    translatorOptions.sendingSystemCode = 0;
    translatorOptions.senderCompanionFlag = false;
}

TEST(StepHeader, SchemaNamesAndOwnFiles)
{
    // In both rows with two known names the second decides: 214 after a 203 name, 203 after a 214
    // name. Lower case is accepted, text after the name is tolerated, and an unknown name or an
    // empty list gives 203.
    struct Case {
        const char* record;
        int32_t schema;
    } cases[] = {
        {"(('CONFIG_CONTROL_DESIGN','AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));", 214},
        {"(('automotive_design_cc2'));", 214},
        {"(('AUTOMOTIVE_DESIGN','config_control_design'));", 203},
        {"(('INTEGRATED_CNC_SCHEMA'));", 238},
        {"(('SOMETHING_ELSE'));", 203},
        {"(());", 203},
    };
    for (const Case& c : cases) {
        qvxtest::StepText text(c.record);
        SpTstepFILEschema schema;
        schema.readParameters(text.in);
        EXPECT_EQ(schema.schemaCode(), c.schema) << c.record;
    }
    qvxtest::StepText own("('part.stp','2026-01-01T00:00:00',('a'),('b'),'quarvex 3.1','Quarvex','');");
    SpTstepFILEname name;
    name.readParameters(own.in);
    EXPECT_TRUE(name.isOwnFile());
    EXPECT_STREQ(name.name.text(), "part.stp");
    // An ASSERT, because the element is read just below and must exist.
    ASSERT_EQ(name.author.count, 1);
    EXPECT_STREQ(name.author[0].text(), "a");
}
