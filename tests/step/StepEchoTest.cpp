// Every sample STEP file is read record by record with each keyword kept generic, written back
// after its own HEADER, and the copy read by Open CASCADE (occt-draw): it must find the solids,
// faces and volume that occt-figures.tsv gives for the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "StepTestSupport.h"
#include "step/SpTstepSCHEMAtable.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

struct Figures {
    int solids = -1;
    int faces = -1;
    double volume = 0;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every word followed by '(' that can start a keyword; words inside strings only add lines.
std::set<std::string> keywordsOf(const std::string& text)
{
    std::set<std::string> words;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const bool starts = (c >= 'A' && c <= 'Z') || c == '_';
        if (!starts || (i > 0 && (isNameChar(text[i - 1]) || (text[i - 1] >= 'a' && text[i - 1] <= 'z')))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && isNameChar(text[end]))
            ++end;
        size_t after = end;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\r' || text[after] == '\n'))
            ++after;
        if (after < text.size() && text[after] == '(')
            words.insert(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::map<std::string, Figures> peerFigures()
{
    std::map<std::string, Figures> figures;
    std::ifstream in(qvxtest::corpusDir() / "occt-figures.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name;
        double seconds = 0;
        Figures f;
        int shells = 0;
        row >> name >> seconds >> f.solids >> shells >> f.faces;
        int edges = 0;
        row >> edges >> f.volume;
        figures[name] = f;
    }
    return figures;
}

// Writes the copy: the original HEADER as it stands, then each record under its number.
bool echoFile(const fs::path& original, const fs::path& copy, std::string& failure)
{
    const std::string text = readAll(original);
    const std::set<std::string> keywords = keywordsOf(text);
    if (keywords.size() >= SpTstepNAMEtable::codeCount - 14) {
        failure = "too many keywords";
        return false;
    }
    std::string body;
    for (const std::string& k : keywords)
        body += "= " + k + "\n";
    qvxtest::SchemaFile schema(body + "/* End_of_File */\n");
    SpTstepREADctx ctx(static_cast<int32_t>(text.size() / 80));
    SpTstepNAMEtable names;
    if (!ctx.schema.loadFile(schema.str()) || !names.loadFile(schema.str())) {
        failure = "name table";
        return false;
    }
    std::ifstream in(original, std::ios::binary);
    SpTstepLN reader(&in, nullptr, &ctx);
    if (!qvxtest::readStepDataRecords(reader, ctx)) {
        failure = "read abandoned";
        return false;
    }
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const size_t headerEnd = upper.find("ENDSEC;");
    const size_t data = upper.find("DATA;", headerEnd);
    if (headerEnd == std::string::npos || data == std::string::npos) {
        failure = "no DATA section";
        return false;
    }
    std::ofstream out(copy, std::ios::binary);
    out << text.substr(0, data + 5) << "\n";
    SpTstepLN writer(nullptr, &out, nullptr);
    writer.nameTable = &names;
    int32_t records = 0;
    for (int32_t n = 1; n < ctx.instances.count; ++n) {
        SpTstepAent* e = ctx.instances[n];
        if (!e)
            continue;
        ++records;
        if (e->typeCode == stepComplexCode)
            static_cast<SpTstepCMPLXent*>(e)->writeRecord(writer, n);
        else
            static_cast<SpTstepGENent*>(e)->writeRecord(writer, n);
    }
    writer.writeWholeLine("ENDSEC;");
    writer.writeWholeLine("END-ISO-10303-21;");
    out.close();
    if (records == 0 || !out) {
        failure = "nothing written";
        return false;
    }
    return true;
}

bool haveDraw()
{
    return std::system("command -v occt-draw >/dev/null 2>&1") == 0;
}

// One DRAW run over every copy; its answers by file name.
std::map<std::string, Figures> drawFigures(const fs::path& folder, const std::vector<std::string>& files)
{
    const fs::path script = folder / "read.tcl";
    {
        std::ofstream tcl(script);
        tcl << "pload ALL\n";
        for (const std::string& f : files) {
            tcl << "puts \"FILE " << f << "\"\n";
            tcl << "if {[catch {testreadstep {" << (folder / f).string() << "} s}]} {puts FAILED} else {"
                << " puts [nbshapes s]; puts [vprops s] }\n";
        }
        tcl << "exit\n";
    }
    std::map<std::string, Figures> figures;
    const std::string command = "occt-draw -b -f '" + script.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return figures;
    std::string current;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        std::istringstream words(line);
        std::string first, colon;
        words >> first;
        if (first == "FILE")
            words >> current;
        else if (first == "SOLID")
            words >> colon >> figures[current].solids;
        else if (first == "FACE")
            words >> colon >> figures[current].faces;
        else if (first == "Mass")
            words >> colon >> figures[current].volume;
    }
    pclose(pipe);
    return figures;
}

} // namespace

TEST(StepEcho, SampleFilesReadBackInOpenCascade)
{
    const fs::path folder = qvxtest::corpusDir() / "step";
    if (!fs::exists(folder) || !fs::exists(qvxtest::corpusDir() / "occt-figures.tsv"))
        GTEST_SKIP() << "sample files absent";
    const std::map<std::string, Figures> expected = peerFigures();
    const fs::path out = fs::temp_directory_path() / ("qvx-step-echo-" + std::to_string(getpid()));
    fs::create_directories(out);
    std::vector<std::string> copies;
    {
        qvxtest::LogToString log;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string name = file.filename().string();
            std::string failure;
            const bool written = echoFile(file, out / name, failure);
            if (name == "bug32314_corrupted.stp")
                continue;
            EXPECT_TRUE(written) << name << ": " << failure;
            if (written && expected.count(name))
                copies.push_back(name);
        }
    }
    ASSERT_FALSE(copies.empty());
    if (!haveDraw()) {
        fs::remove_all(out);
        GTEST_SKIP() << "occt-draw absent";
    }
    const std::map<std::string, Figures> read = drawFigures(out, copies);
    for (const std::string& name : copies) {
        const Figures& want = expected.at(name);
        auto it = read.find(name);
        ASSERT_NE(it, read.end()) << name;
        EXPECT_EQ(it->second.solids, want.solids) << name;
        EXPECT_EQ(it->second.faces, want.faces) << name;
        // Both sides print six significant digits.
        EXPECT_NEAR(it->second.volume, want.volume, 1e-5 * std::max(1.0, std::abs(want.volume))) << name;
    }
    fs::remove_all(out);
}
