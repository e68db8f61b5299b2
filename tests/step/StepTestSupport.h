// Shared pieces of the exchange-file tests: a lexer over a text, a plain rendering of parameter
// values, small name-table files, and the loop that reads the DATA records of a file.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "algorithms/AlgorithmSetup.h"
#include "foundation/TranslatorOptions.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepITEM.h"
#include "step/SpTstepLN.h"
#include "step/SpTstepREADctx.h"
#include "support/Corpus.h"

namespace qvxtest {

struct StepText {
    explicit StepText(const std::string& text, SpTstepREADctx* ctx = nullptr) : stream(text), in(&stream, nullptr, ctx) {}
    std::istringstream stream;
    SpTstepLN in;
};

// Kind letters and values: S string, D '*', U '$', R reference, L( list ), E enumeration,
// B logical, F real, I integer, X binary, T typed.
inline std::string renderItem(const SpTstepITEM* item)
{
    if (!item)
        return "null";
    std::ostringstream s;
    s.precision(12);
    switch (item->kind) {
    case stepString: s << "S:" << item->stringValue()->toStdString(); break;
    case stepDerived: s << "D"; break;
    case stepUnset: s << "U"; break;
    case stepReference: s << "R" << item->intValue(); break;
    case stepList: {
        const auto& items = static_cast<const SpTstepITEMlst*>(item)->items;
        s << "L(";
        for (int32_t i = 0; i < items.count; ++i)
            s << (i ? " " : "") << renderItem(items[i]);
        s << ")";
        break;
    }
    case stepEnumeration: s << "E:" << item->stringValue()->toStdString(); break;
    case stepLogical: s << "B" << item->intValue(); break;
    case stepReal: s << "F" << item->realValue(); break;
    case stepInteger: s << "I" << item->intValue(); break;
    case stepBinary: s << "X:" << item->stringValue()->toStdString(); break;
    case stepTyped: {
        const auto* typed = static_cast<const SpTstepSELECTtype*>(item);
        s << "T:" << typed->typeName.toStdString() << "(" << renderItem(typed->inner) << ")";
        break;
    }
    default: s << "?"; break;
    }
    return s.str();
}

// Occurrences of what in the text.
inline int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Sets the plain 8-bit string setting for a scope.
class PlainStrings {
public:
    explicit PlainStrings(bool on) : saved(translatorOptions.stepPlainTextNames)
    {
        translatorOptions.stepPlainTextNames = on ? 1 : 0;
    }
    ~PlainStrings() { translatorOptions.stepPlainTextNames = saved; }
    PlainStrings(const PlainStrings&) = delete;
    PlainStrings& operator=(const PlainStrings&) = delete;

private:
    uint8_t saved;
};

// A name-table file in the temporary folder, removed with the object.
class SchemaFile {
public:
    explicit SchemaFile(const std::string& body, const std::string& before = "header line\n")
        : path(std::filesystem::temp_directory_path() /
               ("qvx-stepschema-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)))
    {
        std::ofstream(path, std::ios::binary) << before << "/* Begin_of_File */\n" << body;
    }
    ~SchemaFile() { std::filesystem::remove(path); }
    std::string str() const { return path.string(); }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    std::filesystem::path path;
};

// The DATA records of a whole file, each through the context's record reader; false when the
// read was abandoned or no DATA section was found.
inline bool readStepDataRecords(SpTstepLN& in, SpTstepREADctx& ctx)
{
    try {
        SpTstr word;
        for (;;) {
            if (in.atEnd)
                return false;
            in.readWord(word);
            // Section keywords in any case (some writers put "Data;").
            if (strcasecmp(word.text(), "DATA") == 0)
                break;
            in.skipPastSemicolon();
        }
        for (;;) {
            in.skipPastSemicolon();
            if (*in.cursor != '#')
                break;
            int32_t number = 0;
            in.readInstanceHeader(number);
            SpTstr keyword;
            in.readToken(keyword);
            ctx.readDataRecord(in, number, keyword);
        }
    } catch (const SpTstepIOthrow&) {
        return false;
    }
    return true;
}

// A file of the given DATA records read through the shipped name table, with the algorithms'
// hooks installed for the conversions.
struct ParsedStepData {
    explicit ParsedStepData(const std::string& data)
    {
        installAlgorithmHooks();
        std::istringstream in("ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n" + data + "ENDSEC;\nEND-ISO-10303-21;\n");
        ok = ctx.readStream(in, u"memory.stp", (dataDir() / "stepschema").string().c_str());
    }
    SpTstepREADctx ctx;
    bool ok = false;
};

} // namespace qvxtest
