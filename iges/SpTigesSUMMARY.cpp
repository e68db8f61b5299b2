// The IGES entity processing summary.
#include "iges/SpTigesSUMMARY.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "iges/SpTigesAent.h"
#include "iges/SpTigesFILEctx.h"
#include "platform/os/PlatformOs.h"

namespace {

struct RowSource {
    int32_t type;
    const char16_t* text;
};

constexpr RowSource kRows[] = {
    {100, u"etCircularArc"}, {102, u"etCompositeCurve"}, {104, u"etConicArc"}, {106, u"etCopiousData"},
    {108, u"etPlane"}, {110, u"etLine"}, {112, u"etParamSplineCurve"}, {114, u"etParamSplineSurface"},
    {116, u"etPoint"}, {118, u"etRuledSurface"}, {120, u"etSurfaceOfRevolution"}, {122, u"etTabulatedCylinder"},
    {126, u"etRationalBSplineCurve"}, {128, u"etRationalBSplineSurface"}, {130, u"etOffsetCurve"},
    {140, u"etOffsetSurface"}, {141, u"etBoundary"}, {142, u"etCurveOnParametricSurface"},
    {143, u"etBoundedSurface"}, {144, u"etTrimmedParametricSurface"}, {202, u"etAngularDimension"},
    {206, u"etDiameterDimension"}, {208, u"etFlagNote"}, {210, u"etGeneralLabel"}, {212, u"etGeneralNote"},
    {214, u"etLeader"}, {216, u"etLinearDimension"}, {218, u"etOrdinateDimension"}, {220, u"etPointDimension"},
    {222, u"etRadiusDimension"}, {228, u"etGeneralSymbol"}, {230, u"etSectionedArea"}, {404, u"etDrawing"},
    {408, u"etSubfigureInstance"}, {416, u"etExternalFileReference"}, {186, u"etMSBO"}, {510, u"etFace"},
    {190, u"etPlaneSurface"}, {192, u"etRightCylSurface"}, {194, u"etRightConicSurface"},
    {196, u"etSphereSurface"}, {198, u"etTorusSurface"},
};

// Types shown apart, after the first table, in this order.
constexpr int32_t kTotalsTypes[] = {143, 144, 186, 416, 510};

bool isTotalsType(int32_t type)
{
    return std::find(std::begin(kTotalsTypes), std::end(kTotalsTypes), type) != std::end(kTotalsTypes);
}

void writeRow(SpTmsgLOG& log, const SpTsummaryROW& row)
{
    appendSummaryField(log, row.typeName.buffer ? row.typeName.buffer : u"", 30, false);
    appendSummaryNumber(log, row.totalInFile, 8);
    appendSummaryNumber(log, row.topLevel, 17);
    appendSummaryNumber(log, row.converted, 17);
    log.endLine();
}

} // namespace

void SpTigesSUMMARY::init()
{
    rows.clear();
    index.clear();
    rows.reserve(std::size(kRows));
    for (const RowSource& r : kRows) addRow(r.type, r.text);
}

void SpTigesSUMMARY::addRow(int32_t type, const char16_t* sourceText)
{
    if (type < 0) return;
    SpTsummaryROW row;
    row.typeCode = type;
    const std::u16string_view text(sourceText);
    const std::u16string name(text.size() > 2 ? text.substr(2) : std::u16string_view());
    row.typeName = SpTwstr(name.c_str());
    rows.push_back(std::move(row));
    if (index.size() <= size_t(type)) index.resize(size_t(type) + 1, 0);
    index[size_t(type)] = static_cast<int32_t>(rows.size());
}

SpTsummaryROW* SpTigesSUMMARY::rowOf(int32_t type)
{
    if (type <= 0 || size_t(type) >= index.size() || index[size_t(type)] == 0) return nullptr;
    return &rows[size_t(index[size_t(type)] - 1)];
}

void SpTigesSUMMARY::write(SpTmsgLOG& log, const char16_t* fileName) const
{
    writeSummaryTitle(log, fileName);
    writeSummaryHeading(log, false);
    for (size_t type = 0; type < index.size(); ++type) {
        if (index[type] == 0 || isTotalsType(int32_t(type))) continue;
        const SpTsummaryROW& row = rows[size_t(index[type] - 1)];
        if (row.totalInFile != 0) writeRow(log, row);
    }
    writeSummaryRule(log);
    writeSummaryHeading(log, true);
    for (const int32_t type : kTotalsTypes) {
        if (size_t(type) >= index.size() || index[size_t(type)] == 0) continue;
        const SpTsummaryROW& row = rows[size_t(index[size_t(type)] - 1)];
        if (row.totalInFile != 0) writeRow(log, row);
    }
    log.endLine();
}

bool SpTigesSUMMARY::writeLogFile(const char16_t* inputPath) const
{
    const std::u16string input(inputPath ? inputPath : u"");
    const size_t slash = input.find_last_of(u"/\\");
    const std::u16string logPath = (slash == std::u16string::npos ? std::u16string() : input.substr(0, slash + 1)) + u"iges.log";
    const std::string target = filePathBytes(logPath);
    const size_t cut = target.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : target.substr(0, cut == 0 ? 1 : cut);
    // Written beside the log and renamed over it: an earlier log stays whole until the new one is.
    std::string temporary;
    bool written = qvxos::createTempFile(folder, "iges.log.", temporary);
    if (written) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        SpTmsgLOG fileLog(&out);
        write(fileLog, input.c_str());
        out.flush();
        written = static_cast<bool>(out);
        out.close();
        written = written && std::rename(temporary.c_str(), target.c_str()) == 0;
        if (!written) std::remove(temporary.c_str());
    }
    if (!written) {
        msgLog.appendErrorTag().appendText(formatMessage(62483, logPath.c_str()));
        msgLog.endLine();
        return false;
    }
    msgLog.appendInfoTag().appendStringId(62513).appendText(u" ").appendText(logPath.c_str());
    msgLog.endLine();
    return true;
}

void SpTigesSUMMARY::logWrittenCounts() const
{
    auto list = [this](int32_t message, bool dependent) {
        msgLog.appendInfoTag().appendStringId(message);
        msgLog.endLine();
        for (size_t type = 0; type < index.size(); ++type) {
            if (index[type] == 0) continue;
            const SpTsummaryROW& row = rows[size_t(index[type] - 1)];
            const int32_t n = dependent ? row.totalInFile : row.topLevel;
            if (n <= 0) continue;
            msgLog.appendInt(n).appendText(u" ").appendText(row.typeName);
            msgLog.endLine();
        }
    };
    list(63075, true);
    list(62510, false);
}

void countWrittenIgesEntities(SpTigesFILEctx& context)
{
    SpTigesSUMMARY& summary = context.summary;
    summary.init();
    for (SpTigesAent* e : context.entities) {
        if (!e || !e->isSupportedType()) continue;
        SpTsummaryROW* row = summary.rowOf(e->typeNumber);
        if (!row) continue;
        if (e->subordinateSwitch() != 0) ++row->totalInFile;
        else ++row->topLevel;
    }
    summary.logWrittenCounts();
}
