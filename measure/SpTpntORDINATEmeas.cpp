// The ordinate-distance measure: the table of located picks, its report and the measure lines
// from foot to foot along the axis.
#include "measure/SpTpntORDINATEmeas.h"

#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "measure/MeasureFrame.h"
#include "modeldb/SpTdbLCS.h"

#include <algorithm>

namespace {

enum : int32_t {
    kTitleOrdinatesX = 61285,
    kPromptOrdinates = 62432,
    kMsgOrdinates = 62668,
    kMsgOrdinatesInSystem = 62999,
};

// Two feet closer than this are one and get no measure line between them.
constexpr double kSameFootSquared = 1e-10;

void axisOf(char16_t letter, double* axis)
{
    const int i = letter == u'Y' ? 1 : letter == u'Z' ? 2 : 0;
    axis[0] = axis[1] = axis[2] = 0.0;
    axis[i] = 1.0;
    SpTdbLCS::toWorldVector(getActiveLcs(), axis);
}

} // namespace

void reportOrdinateDistances(const SpToper& operation, std::vector<SpTordinateROW>& table, char16_t letter)
{
    double axis[3];
    axisOf(letter, axis);
    table.clear();
    const SpTargLIST* inputs = operation.results(0);
    for (int32_t i = 0; inputs && i < inputs->count; ++i) {
        SpTordinateROW row{0, 0, 0, 0};
        pickedPointLocation(static_cast<const SpTentARGitem*>(inputs->items[i]), pickedItemPath(operation, 0, i),
                            row.data());
        if (!table.empty()) {
            const double* P0 = table.front().data();
            const double d[3] = {row[0] - P0[0], row[1] - P0[1], row[2] - P0[2]};
            row[3] = dotProduct(d, axis, 3);
        }
        table.push_back(row);
    }
    if (!table.empty()) {
        // The lowest ordinate is the base; the first of equals wins.
        const double base = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
                                return a[3] < b[3];
                            })->at(3);
        for (SpTordinateROW& row : table) row[3] -= base;
        std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a[3] < b[3]; });
    }
    const char16_t name[2] = {letter, 0};
    const SpTdbLCS* lcs = getActiveLcs();
    msgLog.appendText(lcs ? formatMessage(kMsgOrdinatesInSystem, name, lcs->getName())
                          : formatMessage(kMsgOrdinates, name));
    msgLog.endLine();
    for (size_t i = 1; i < table.size(); ++i) msgLog.appendReal(table[i][3] - table[i - 1][3]).appendText(u"  ");
    msgLog.appendUnitName();
    msgLog.endLine();
}

SpTpntORDINATEmeas::SpTpntORDINATEmeas(char16_t axisLetter)
    : SpToper(kTitleOrdinatesX + (axisLetter == u'Y' ? 1 : axisLetter == u'Z' ? 2 : 0), 1), axis(axisLetter)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickALLptVTXmethod> method(
        new SpTpickALLptVTXmethod(kAnyNumber, loadString(kPromptOrdinates), true));
    addArg(method.get());
}

bool SpTpntORDINATEmeas::execute()
{
    std::vector<SpTordinateROW> table;
    reportOrdinateDistances(*this, table, axis);
    if (table.size() < 2) return false;
    double direction[3];
    axisOf(axis, direction);
    const double* P0 = table.front().data();
    double previous[3] = {P0[0], P0[1], P0[2]};
    for (size_t i = 1; i < table.size(); ++i) {
        double foot[3], distance = 0, t = 0;
        projectPointOnLine(P0, direction, table[i].data(), &distance, &t, foot);
        if (distanceSquared(previous, foot, 3) > kSameFootSquared) addMeasureArrow(previous, foot, true);
        addInsetSegment(table[i].data(), foot);
        std::copy(foot, foot + 3, previous);
    }
    displaySettings.flags |= kRedrawRequest;
    return false;
}
