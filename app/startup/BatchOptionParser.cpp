// Reading the batch command line into the options record, and applying the record to the
// program-wide settings.
#include "app/startup/BatchRunner.h"

#include "app/startup/TranslatorOptions.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdocDATA.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

namespace {

// A cursor over the words of the command line. Blanks inside a word separate like blanks between
// words, except for text arguments, which take the rest of the word whole (a quoted token).
class SpTbatchWORDS {
public:
    SpTbatchWORDS(const std::vector<std::u16string>& w, size_t first) : words(w), index(first) {}

    // False at the end of the options: no word left, or a word starting with '?'.
    bool atOptionsEnd()
    {
        skipBlanks();
        return index >= words.size() || words[index][offset] == u'?';
    }
    // The characters up to the next blank.
    std::u16string_view nextWord() { return takeUntil(u" "); }
    // The rest of the current word, blanks included; empty at the end. Not cut to a fixed
    // length: a shortened file name would read or write some other file.
    std::u16string_view nextText() { return takeUntil({}); }
    // The leading characters of the next word that belong to `allowed`.
    std::u16string_view nextRun(std::u16string_view allowed) { return take(allowed, false); }
    // The characters up to the next blank or '?'.
    std::u16string_view nextRealText() { return takeUntil(u" ?"); }

private:
    std::u16string_view takeUntil(std::u16string_view stops) { return take(stops, true); }
    // From the next word: the characters before the first one in `set` (stopAt) or the leading
    // characters that are in `set` (not stopAt).
    std::u16string_view take(std::u16string_view set, bool stopAt)
    {
        skipBlanks();
        if (index >= words.size()) return {};
        std::u16string_view rest = restOfWord();
        size_t n = stopAt ? rest.find_first_of(set) : rest.find_first_not_of(set);
        return take(n == std::u16string_view::npos ? rest.size() : n);
    }
    std::u16string_view restOfWord() const { return std::u16string_view(words[index]).substr(offset); }
    std::u16string_view take(size_t n)
    {
        std::u16string_view taken = restOfWord().substr(0, n);
        offset += n;
        return taken;
    }
    void skipBlanks()
    {
        while (index < words.size()) {
            const std::u16string& w = words[index];
            while (offset < w.size() && (w[offset] == u' ' || w[offset] == u'\t')) ++offset;
            if (offset < w.size()) return;
            ++index;
            offset = 0;
        }
    }

    const std::vector<std::u16string>& words;
    size_t index;
    size_t offset = 0;
};

constexpr std::u16string_view kIntegerChars = u"0123456789+-.";

std::string narrow(std::u16string_view text)
{
    return utf16ToUtf8(text);
}

// Like the C library's atoi over the run: sign, digits, stop; saturated to int32.
int32_t toInteger(std::u16string_view run)
{
    size_t i = 0;
    bool negative = false;
    if (i < run.size() && (run[i] == u'+' || run[i] == u'-')) negative = run[i++] == u'-';
    int64_t value = 0;
    for (; i < run.size() && run[i] >= u'0' && run[i] <= u'9'; ++i) {
        value = value * 10 + (run[i] - u'0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Like atof in the C locale: the longest number at the start, 0 when there is none. Infinities
// and NaN read as 0, so that no tolerance or accuracy becomes unusable.
double toReal(std::u16string_view text)
{
    std::string s = narrow(text);
    const char* p = s.c_str();
    if (*p == '+') ++p;
    double value = 0;
    auto [end, ec] = std::from_chars(p, s.c_str() + s.size(), value, std::chars_format::general);
    if (ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

bool equalsIgnoringCase(std::u16string_view a, const char* b)
{
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        char d = b[i];
        if (d >= 'A' && d <= 'Z') d = char(d - 'A' + 'a');
        if (c != char16_t(d)) return false;
    }
    return true;
}

void logTagged(SpTmsgLOG& (SpTmsgLOG::*tag)(), const char* text)
{
    (msgLog.*tag)().appendNarrowText(text);
    msgLog.endLine();
}
void warn(const char* text) { logTagged(&SpTmsgLOG::appendWarningTag, text); }
void error(const char* text) { logTagged(&SpTmsgLOG::appendErrorTag, text); }

SpTwstr toWstr(std::u16string_view text)
{
    return SpTwstr(std::u16string(text));
}

// Reads a real into the field; false (field unchanged) when nothing is there.
bool readReal(SpTbatchWORDS& in, double& field)
{
    std::u16string_view text = in.nextRealText();
    if (text.empty()) return false;
    field = toReal(text);
    return true;
}

bool readInteger(SpTbatchWORDS& in, int32_t& field)
{
    std::u16string_view run = in.nextRun(kIntegerChars);
    if (run.empty()) return false;
    field = toInteger(run);
    return true;
}

// "%llu" over the integer characters; all bits set (no handle) when they give no number.
uint64_t readHandle(SpTbatchWORDS& in)
{
    std::string s = narrow(in.nextRun(kIntegerChars));
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end != s.data() ? value : kNoPipeHandle;
}

void readTolerance(SpTbatchWORDS& in, double& field, const char* missing)
{
    if (!readReal(in, field)) warn(missing);
}

// The options whose value must be above 0: a missing value warns, then a value not above 0 errs.
void readPositive(SpTbatchWORDS& in, double& field, const char* option)
{
    std::string name(option);
    if (!readReal(in, field)) warn(("Missing tolerance after the " + name).c_str());
    if (!(field > 0)) error(("Non-positive tolerance after the " + name).c_str());
}

void readFineness(SpTbatchWORDS& in, float& field, double high, const char* message)
{
    double value = -1;
    if (readReal(in, value) && value >= 1e-6 && value <= high)
        field = float(value);
    else
        error(message);
}

struct SpTbatchFLAG {
    const char* name;
    uint8_t BatchOptions::*field;
    uint8_t value;
};

constexpr SpTbatchFLAG kFlagOptions[] = {
    {"-write_iges_solids", &BatchOptions::writeIgesSolids, 1},
    {"-write_ap214", &BatchOptions::stepAp214, 1},
    {"-write_as_splines", &BatchOptions::writeAsSplines, 1},
    {"-write_acis_assembly", &BatchOptions::acisAssemblyFormat, 1},
    {"-write_acis_saaonly", &BatchOptions::saaStructureOnly, 1},
    {"-no_iges_blanked", &BatchOptions::importHiddenIges, 0},
    {"-iges_orphans", &BatchOptions::igesOrphans, 1},
    {"-write_color_index", &BatchOptions::igesColorIndex, 1},
    {"-iges_nolevel_function", &BatchOptions::igesLevelFunction, 0},
    {"-not_keep_blank", &BatchOptions::keepBlanked, 0},
    {"-iges_no_one_assembly", &BatchOptions::oneIgesTopAssembly, 0},
    {"-iges_topxform", &BatchOptions::igesTopTransformsAsLcs, 1},
    {"-write_step_old_style", &BatchOptions::stepAlternativeStyle, 1},
    {"-no_step_related_geometry", &BatchOptions::stepRelatedGeometry, 0},
    {"-write_acis_drawing", &BatchOptions::writeDrawingsToSat, 1},
    {"-write_acis_exactintcur", &BatchOptions::acisExactIntersectionCurves, 1},
    {"-read_acis_noofset", &BatchOptions::approximateAcisOffsets, 1},
    {"-write_layeredfiles", &BatchOptions::layeredFiles, 1},
    {"-stitch", &BatchOptions::stitchOnImport, 1},
    {"-write_vrml_assembly", &BatchOptions::vrmlAssemblyWritten, 1},
    {"-write_vrml_splinedata", &BatchOptions::vrmlSplineData, 1},
    {"-write_vrml_edge", &BatchOptions::vrmlEdges, 1},
    {"-vrml_inmeters", &BatchOptions::vrmlInMeters, 1},
    {"-logacis", &BatchOptions::logAcis, 1},
    {"-binary_stl", &BatchOptions::binaryStl, 1},
    {"-write_step_utf16", &BatchOptions::stepPlainTextNames, 0},
    {"-vda_pset_ptgrp", &BatchOptions::vdaPsetIntoGroup, 1},
};

enum class SpTparseSTEP { next, fail, unknown };

SpTparseSTEP parseValueOption(BatchOptions& o, SpTbatchWORDS& in, std::u16string_view name)
{
    auto is = [&](const char* option) { return equalsIgnoringCase(name, option); };
    if (is("-path")) {
        o.programFolder = toWstr(in.nextText());
        if (!o.programFolder.isEmpty()) return SpTparseSTEP::next;
        warn("Missing help file path after the -path option");
        return SpTparseSTEP::fail;
    }
    if (is("-samepttol")) readTolerance(in, o.samePointTolerance, "Missing tolerance after the -samepttol option");
    else if (is("-comptol")) readTolerance(in, o.computationTolerance, "Missing tolerance after the -comptol option");
    else if (is("-acis_write_version"))
        readTolerance(in, o.acisWriteVersion,
                      "Missing version (eg., 29.1 or 31.0) after the -acis_write_version option");
    else if (is("-use_psc")) o.trimCurvePreference = 2;
    else if (is("-use_msc")) o.trimCurvePreference = 1;
    else if (is("-write_iges_msc")) o.igesTrimCurvesWritten = 1;
    else if (is("-write_iges_psc")) o.igesTrimCurvesWritten = 2;
    else if (is("-xtunits")) {
        readInteger(in, o.exportLengthUnits);
        if (o.exportLengthUnits < 1 || o.exportLengthUnits > 11 || o.exportLengthUnits == 3) {
            warn("Invalid unit flag after -xtunits option");
            o.exportLengthUnits = -1;
        }
    } else if (is("-xt_write_version")) {
        readInteger(in, o.xtWriteVersion);
        if (o.xtWriteVersion < 11 || o.xtWriteVersion > 15) {
            warn("Invalid Xt Writing version. Version 15 is written.");
            o.xtWriteVersion = 15;
        }
    } else if (is("-author")) o.author = toWstr(in.nextText());
    else if (is("-authorOrg")) o.authorOrganization = toWstr(in.nextText());
    else if (is("-appl")) o.applicationName = toWstr(in.nextText());
    else if (is("-i")) {
        std::u16string_view file = in.nextText();
        if (file.empty()) warn("Missing file name after the -i option");
        else o.inputFiles.append(toWstr(file));
    } else if (is("-crv_fineness")) readFineness(in, docData.curveFineness, 2.5, "crv_fineness value out of range");
    else if (is("-srf_fineness")) readFineness(in, docData.surfaceFineness, 5.5, "srf_fineness value out of range");
    else if (is("-o")) {
        o.outputFile = toWstr(in.nextText());
        if (o.outputFile.isEmpty()) {
            error("Missing file name after the -o option");
            return SpTparseSTEP::fail;
        }
    } else if (is("-max_num_ctlpts")) {
        readInteger(in, o.maxControlPoints);
        if (o.maxControlPoints < 100 || o.maxControlPoints > 125000) {
            warn("Invalid number after -max_num_ctlpts option");
            o.maxControlPoints = -1;
        }
    } else if (is("-meter")) o.progressPipeHandle = readHandle(in);
    else if (is("-ncTol")) readPositive(in, o.curveExportTolerance, "-ncTol");
    else if (is("-tessAcc") || is("-IHORAcc")) readPositive(in, o.meshAccuracy, "-tessAcc");
    else if (is("-tessAccRelative")) readPositive(in, o.relativeMeshAccuracy, "-tessAccRelative");
    else if (is("-tessAngle")) readPositive(in, o.meshAngleDegrees, "-tessAngle");
    else if (is("-ithOnlyAnalytic")) readInteger(in, o.analyticTestFace);
    else return SpTparseSTEP::unknown;
    return SpTparseSTEP::next;
}

} // namespace

bool parseBatchOptions(BatchOptions& options, const std::vector<std::u16string>& words, size_t first)
{
    SpTbatchWORDS in(words, first);
    while (!in.atOptionsEnd()) {
        std::u16string_view name = in.nextWord();
        bool matched = false;
        for (const SpTbatchFLAG& flag : kFlagOptions) {
            if (!equalsIgnoringCase(name, flag.name)) continue;
            options.*flag.field = flag.value;
            matched = true;
            break;
        }
        if (matched) continue;
        SpTparseSTEP step = parseValueOption(options, in, name);
        if (step == SpTparseSTEP::fail) return false;
        if (step == SpTparseSTEP::unknown) {
            msgLog.appendErrorTag().appendNarrowText("Invalid option: ");
            msgLog.appendText(toWstr(name));
            msgLog.endLine();
            return false;
        }
    }
    return true;
}

namespace {

// Major and minor ACIS version of a value like 29.1; values outside what 8 bits hold keep the
// current version.
void applyAcisVersion(double version, TranslatorOptions& t)
{
    if (!(version >= 0 && version < 256)) return;
    const int32_t major = int32_t(version + 1e-5);
    const int32_t minor = int32_t((version - major) * 10 + 1e-5);
    t.acisMajorVersion = uint8_t(major);
    t.acisMinorVersion = uint8_t(minor);
}

void applyTolerances(const BatchOptions& o)
{
    toleranceSettings.readDefaultsFile();
    if (o.samePointTolerance > 1e-7) toleranceSettings.samePointTolerance = o.samePointTolerance;
    // -1: the option was not given.
    if (o.computationTolerance != -1) toleranceSettings.setAccuracyFrom(o.computationTolerance, u"after the -comptol option");
}

void applyHeaderNames(const BatchOptions& o)
{
    if (!o.author.isEmpty()) setDefaultAuthor(o.author.text());
    if (!o.authorOrganization.isEmpty()) setDefaultOrganization(o.authorOrganization.text());
    if (!o.applicationName.isEmpty()) setDefaultApplicationName(o.applicationName.text());
}

} // namespace

int32_t applyBatchOptions(const BatchOptions& o, TranslatorOptions& t)
{
    if (o.writeIgesSolids) t.igesSolidForm = 1;
    t.writeAsSplines = o.writeAsSplines;
    t.acisAssemblyFormat = o.acisAssemblyFormat;
    t.saaStructureOnly = o.saaStructureOnly;
    if (t.saaStructureOnly) t.acisAssemblyFormat = 1;
    t.trimCurvePreference = o.trimCurvePreference;
    t.igesTrimCurvesWritten = o.igesTrimCurvesWritten;
    t.importHiddenIges = o.importHiddenIges;
    t.igesOrphans = o.igesOrphans;
    t.igesColorIndex = o.igesColorIndex;
    t.igesLevelFunction = o.igesLevelFunction;
    t.keepBlanked = o.keepBlanked;
    t.writeDrawingsToSat = o.writeDrawingsToSat;
    t.acisExactIntersectionCurves = o.acisExactIntersectionCurves;
    t.approximateAcisOffsets = o.approximateAcisOffsets;
    t.layeredFiles = o.layeredFiles;
    t.oneIgesTopAssembly = o.oneIgesTopAssembly;
    t.igesTopTransformsAsLcs = o.igesTopTransformsAsLcs;
    t.stepAlternativeStyle = o.stepAlternativeStyle;
    t.stepRelatedGeometry = o.stepRelatedGeometry;
    t.stitchOnImport = o.stitchOnImport;
    t.vrmlAssemblyWritten = o.vrmlAssemblyWritten;
    t.vrmlSplineData = o.vrmlSplineData;
    t.vrmlEdges = o.vrmlEdges;
    t.vrmlInMeters = o.vrmlInMeters;
    t.binaryStl = o.binaryStl;
    t.stepPlainTextNames = o.stepPlainTextNames;
    t.maxControlPoints = o.maxControlPoints;
    t.logAcis = o.logAcis;
    t.vdaPsetApart = o.vdaPsetIntoGroup ? 0 : 1;
    t.meshAccuracy = o.meshAccuracy;
    t.meshAngle = o.meshAngleDegrees * std::numbers::pi / 180;
    if (!o.programFolder.isEmpty()) setProgramFolder(o.programFolder.text());
    applyTolerances(o);
    applyAcisVersion(o.acisWriteVersion, t);
    t.xtWriteVersion = o.xtWriteVersion;
    t.stepAp214 = o.stepAp214;
    t.generateLogFile = 1;
    applyHeaderNames(o);
    int32_t variant = 2;
    t.batchOutputType = o.outputFile.isEmpty() ? fileTypeUnknown : fileTypeFromExtension(o.outputFile.text(), variant);
    return t.batchOutputType;
}
