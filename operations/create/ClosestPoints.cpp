// Reading points from a file, and the nearest model points of file points with their report.
#include "operations/create/ClosestPoints.h"

#include "algorithms/ModelClosestPoint.h"
#include "display/CreatedEntity.h"
#include "display/DisplaySettings.h"
#include "display/ModelFaceUnits.h"
#include "display/ViewExtents.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "display/pick/WindowPorts.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/create/CreationHooks.h"
#include "operations/create/PointCreation.h"
#include "operations/create/PointFiles.h"
#include "platform/os/SafeFileWrite.h"

#include <algorithm>
#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

namespace {

// Creates model points from a text file and finds the model points nearest to given ones. For file
// points, the search fills a job record through the creation job hook, and the entities and the
// report are then made from that record by the caller. For picked points, the operations only set
// up their arguments and leave the search to the creation hooks. New points from files go through
// one helper, which yields null without a current model, so its callers accept a null point.
constexpr int32_t kTitleReadPoints = 61243;
constexpr int32_t kTitleClosestFilePoints = 61260;
constexpr int32_t kPromptPointFile = 62380;
constexpr int32_t kMsgReadingFile = 62442;
constexpr int32_t kCaptionFinding = 62446;
constexpr int32_t kMsgCannotWrite = 62483;
constexpr int32_t kMsgCannotRead = 62506;
constexpr int32_t kMsgDoneWriting = 62513;
constexpr int32_t kMsgClosestFound = 62864;
constexpr int32_t kMsgCreatedClosest = 62863;
constexpr int32_t kPromptModelQuery = 62392;
constexpr int32_t kPromptSearched = 62393;
constexpr int32_t kPromptCurveQuery = 62394;
constexpr int32_t kPromptSurfaceQuery = 63052;
constexpr char16_t kPointFileFilter[] = u"Text Files (*.txt;*.text)|*.txt;*.text|";

// The prompt, the file dialog and the opened input; false when cancelled or not readable.
bool openChosenPointFile(SpTwstr& path, std::ifstream& in)
{
    setStatusBarText(loadString(kPromptPointFile));
    // A missing file port counts as a cancelled dialog and stays silent; only a chosen file that
    // cannot be opened is logged.
    if (!windowPorts.files || !windowPorts.files->chooseFile(false, kPointFileFilter, nullptr, path)) return false;
    if (openInputFile(path.buffer, in)) return true;
    msgLog.appendErrorTag().appendText(formatMessage(kMsgCannotRead, path.buffer)).endLine();
    return false;
}

SpTdbTOPpt* createFilePoint(const double* at, const SpTwstr& name)
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return nullptr;
    auto* point = new SpTdbTOPpt(at[0], at[1], at[2], model, name.isEmpty() ? nullptr : name.buffer);
    registerCreatedEntity(point, false);
    return point;
}

// Touching sides count as inside: an inner box reaching x = 10 fits an outer one ending at x = 10,
// but not one ending at 9.
bool boxInside(const SpTboxREC& inner, const SpTboxREC& outer)
{
    for (int i = 0; i < 3; ++i)
        if (inner.minCorner[i] < outer.minCorner[i] || inner.maxCorner[i] > outer.maxCorner[i]) return false;
    return true;
}

void beginWait()
{
    if (windowPorts.view) windowPorts.view->beginWaitCursor();
}

void endWait()
{
    if (windowPorts.view) windowPorts.view->endWaitCursor();
}

// What the search of every file point found, filled on the worker.
struct SpTclosestFILEjob {
    // Borrowed from the caller; the list must stay alive until the search is over.
    const SpTpointLIST* points = nullptr;
    std::vector<SpTclosestRESULT> results;
    // Runs parallel to results and to the points by index; a result means something only where its
    // entry here is nonzero.
    std::vector<uint8_t> found;
};

void searchFilePoints(void* argument)
{
    auto& job = *static_cast<SpTclosestFILEjob*>(argument);
    const int32_t n = job.points->count();
    // Both arrays get their full size before the model is looked at, so without a model all the
    // points simply count as not found.
    job.results.assign(size_t(n), SpTclosestRESULT());
    job.found.assign(size_t(n), 0);
    SpTdbMODEL* model = docData.currentModel;
    // The amount of work is the same for each point, so the faces are counted once, ahead of the
    // loop.
    const int64_t work = model ? countModelFaceUnits(*model, true, true) : 0;
    SpTtolerances tol(toleranceSettings);
    for (int32_t i = 0; model && i < n; ++i) {
        // One stage is used per point, matching the equal stages the operation starts for the
        // list.
        progressMeter.setStageTotal(work);
        job.found[size_t(i)] = closestPointInModel(*model, job.points->point(i), skipUnlessSurfaceLike,
                                                   job.results[size_t(i)], nullptr, tol);
        progressMeter.endStage();
    }
    progressMeter.finish();
}

// The predefined colour farthest from the current one; when the background is about as far, the
// colour half way between the two, so that the points stay visible.
SpTcolor* contrastingPointColor()
{
    const SpTcolor* current = colorTable.currentColor;
    if (!current) return nullptr;
    SpTcolor* far = getContrastingColor(current->red, current->green, current->blue);
    const SpTcolor* background = colorTable.backgroundColor;
    if (!far || !background) return far;
    if (colorDistance(far->red, far->green, far->blue, background->red, background->green, background->blue) >= 0.01)
        return far;
    // The midpoint is taken channel by channel: red 0.2 in the current colour and 1.0 in the far
    // one give 0.6.
    return findOrAddColor(0.5 * (current->red + far->red), 0.5 * (current->green + far->green),
                          0.5 * (current->blue + far->blue), 1e-4, 1.0);
}

// An absent entity or one without a name gives an empty string, so report lines can be written
// without checking first.
std::string nameOf(const SpTdbENTITY* entity)
{
    const char16_t* name = entity ? entity->getName() : nullptr;
    return name ? utf16ToUtf8(name) : std::string();
}

void writeFound(std::ostream& out, const double* at, const SpTclosestRESULT& r, const SpTdbENTITY* closest,
                const SpTdbENTITY* input)
{
    // Only the nearest point stands ahead of a # mark, as in "1 2 3 # P7 on F2 is closest to P1".
    // The input point's own coordinates follow on a # line, so they do not pass for another
    // result.
    out << r.point[0] << ' ' << r.point[1] << ' ' << r.point[2] << " # " << nameOf(closest) << " on "
        << nameOf(r.entity) << " is closest to " << nameOf(input) << '\n';
    out << "# at " << at[0] << ' ' << at[1] << ' ' << at[2] << " with distance = " << r.distance << "\n\n";
}

void writeNotFound(std::ostream& out, const double* at, const SpTdbENTITY* input)
{
    // Both lines start with #, so a failed point adds no coordinates to the report's data.
    out << "# Error happened in finding closest point to " << nameOf(input) << '\n';
    out << "# at " << at[0] << ' ' << at[1] << ' ' << at[2] << "\n\n";
}

void logCannotWrite(const SpTwstr& reportPath)
{
    msgLog.appendErrorTag().appendText(formatMessage(kMsgCannotWrite, reportPath.buffer)).endLine();
}

} // namespace

int32_t closestPointsToFile(const SpTpointLIST& points, const SpTwstr& reportPath)
{
    // The report goes to a temporary beside it first: nothing is created when it cannot be made.
    qvxos::SafeFileWriter report(filePathBytes(reportPath.view()));
    if (!report.open()) {
        logCannotWrite(reportPath);
        // The caller may already have started the meter's stages, and the search that would finish
        // them is not going to run.
        progressMeter.abort();
        return 0;
    }
    SpTclosestFILEjob job;
    job.points = &points;
    // The job lives on this stack and is read right below, so the hook must not return before the
    // task has ended.
    runCreationJob(searchFilePoints, &job, loadString(kCaptionFinding));

    std::ostream& out = report.stream();
    // The classic locale keeps the decimal point and leaves out digit grouping whatever the user's
    // settings are: 1234.5 is never written as 1.234,5.
    out.imbue(std::locale::classic());
    // Fifteen digits, not the stream's six: read back, the report gives the closest points where
    // they were found, not up to 5e-6 of their size away.
    out.precision(15);
    SpTrefHOLDER<SpTcolor> color(contrastingPointColor());
    int32_t found = 0;
    for (int32_t i = 0; i < points.count(); ++i) {
        const double* at = points.point(i);
        // The input point is created even when its search failed, so the model receives the whole
        // list.
        SpTdbTOPpt* input = createFilePoint(at, points.names[size_t(i)]);
        // The size check covers a job that came back without being filled: found is empty then,
        // and the points are reported as errors instead of being read out of range.
        if (i >= static_cast<int32_t>(job.found.size()) || !job.found[size_t(i)]) {
            writeNotFound(out, at, input);
            continue;
        }
        const SpTclosestRESULT& r = job.results[size_t(i)];
        SpTdbTOPpt* closest = createFilePoint(r.point, SpTwstr());
        if (closest && color.get()) closest->setColor(color.get());
        writeFound(out, at, r, closest, input);
        ++found;
    }
    const std::u16string count = utf8ToUtf16(std::to_string(found));
    msgLog.appendInfoTag().appendText(formatMessage(kMsgClosestFound, count.c_str())).endLine();
    // By now the points are in the model. A failed commit loses only the report, and the returned
    // count still tells how many points found a neighbour.
    if (report.commit())
        msgLog.appendInfoTag().appendStringId(kMsgDoneWriting).appendText(u" ").appendText(reportPath).endLine();
    else
        logCannotWrite(reportPath);
    return found;
}

// ---- closest points to a picked point ----------------------------------------------------------

namespace {

// The order of the two arguments is fixed: the search hook takes the query point from argument 0
// and the entities to search from argument 1.
void addQueryAndSearched(SpToper& operation, int32_t queryPrompt, std::initializer_list<int32_t> types,
                         SpTpickMETHOD::Filter filter)
{
    SpTrefHOLDER<SpTpickALLptVTXmethod> query(new SpTpickALLptVTXmethod(1, loadString(queryPrompt), true));
    operation.addArg(query.get());
    SpTrefHOLDER<SpTpickMETHOD> searched(new SpTpickMETHOD(kAnyNumber, loadString(kPromptSearched)));
    for (int32_t type : types) searched->allowedTypes.appendToList(type);
    searched->filter = filter;
    operation.addArg(searched.get());
}

void createClosest(bool (*search)(const SpToper&, double*), const SpToper& operation)
{
    double at[3];
    // The coordinates are set only by a successful search, so nothing is created when the hook is
    // unfilled or finds nothing.
    if (search && search(operation, at)) createAnnouncedPoint(at, kMsgCreatedClosest, false);
}

// The markers the query pick kept go with the operation.
void dropQueryMarkers()
{
    dropVertexMarkers();
    // Dropping the markers does not by itself show on screen here; the flag asks for the redraw
    // that removes them.
    displaySettings.flags |= kRedrawRequest;
}

} // namespace

SpTcrCLOSEpnt::SpTcrCLOSEpnt() : SpToper(61257, 1)
{
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(1, loadString(kPromptModelQuery)));
    // This variant searches the whole model, so it has the query point as its single argument and
    // takes an existing point entity for it.
    method->allowedTypes.appendToList(kTypePoint);
    addArg(method.get());
}

bool SpTcrCLOSEpnt::execute()
{
    createClosest(createHooks.closestToModel, *this);
    return false;
}

SpTcrCLOSEpntPICK::SpTcrCLOSEpntPICK() : SpToper(61258, 1)
{
    addQueryAndSearched(*this, kPromptSurfaceQuery, {kTypeFace, kTypeSurface, kPickFacet}, nullptr);
}

SpTcrCLOSEpntPICK::~SpTcrCLOSEpntPICK()
{
    // Done on destruction rather than in execute, so the markers also go when the operation ends
    // without having run.
    dropQueryMarkers();
}

bool SpTcrCLOSEpntPICK::execute()
{
    createClosest(createHooks.closestToPicks, *this);
    return false;
}

SpTcrCLOSEpntPICKcrv::SpTcrCLOSEpntPICKcrv() : SpToper(61259, 1)
{
    // Unlike the surface pick, which passes no filter, the curve and edge pick also puts its
    // candidates through one.
    addQueryAndSearched(*this, kPromptCurveQuery, {kTypeCurve, kTypeEdge}, acceptOutsideShownDrawing);
}

SpTcrCLOSEpntPICKcrv::~SpTcrCLOSEpntPICKcrv()
{
    dropQueryMarkers();
}

bool SpTcrCLOSEpntPICKcrv::execute()
{
    createClosest(createHooks.closestToPicks, *this);
    return false;
}

// ---- points from a file ---------------------------------------------------------------------

SpTcrFILExyzPNT::SpTcrFILExyzPNT() : SpToper(kTitleReadPoints, 0) {}

bool SpTcrFILExyzPNT::execute()
{
    SpTwstr path;
    std::ifstream in;
    if (!openChosenPointFile(path, in)) return false;
    msgLog.appendStringId(kMsgReadingFile).appendText(u"  ").appendText(path).endLine();
    SpTboxREC shown;
    // Taken before the points are created; measured afterwards, the extents could already include
    // them and the test for a refit would miss them.
    computeViewExtents(shown);
    SpTpointLIST points;
    readPointFile(in, points);
    SpTboxREC box;
    for (int32_t i = 0; i < points.count(); ++i) {
        createFilePoint(points.point(i), points.names[size_t(i)]);
        extendBoxByPoint(&box, points.point(i));
    }
    // The model may have grown by the new points, so its stored size is refreshed before the view
    // adjusts its depth.
    if (SpTdbMODEL* model = docData.currentModel) docData.modelSize = model->getLargestExtents(docData.surfaceSize);
    if (windowPorts.view) windowPorts.view->updateProjectionDepth();
    // Points outside what is shown bring the view out to them, keeping the orientation.
    if (points.count() > 0 && !boxInside(box, shown) && windowPorts.view) windowPorts.view->refitView();
    displaySettings.flags |= kRedrawRequest;
    return false;
}

// ---- closest points of file points ------------------------------------------------------------

SpTcrFILExyzCLOSEST::SpTcrFILExyzCLOSEST() : SpToper(kTitleClosestFilePoints, 0) {}

bool SpTcrFILExyzCLOSEST::execute()
{
    SpTwstr path;
    std::ifstream in;
    if (!openChosenPointFile(path, in)) return false;
    // Started only after the dialog has closed and the file is open, so the early return above has
    // no wait cursor to undo.
    beginWait();
    SpTpointLIST points;
    readPointFile(in, points);
    // Must come before the search, which sets the total of one stage and ends it for each point.
    progressMeter.startEqualStages(points.count());
    // A report that cannot be made is logged inside and comes back as 0, so the wait cursor is
    // still ended below.
    closestPointsToFile(points, closestPointReportPath(path));
    endWait();
    displaySettings.flags |= kRedrawRequest;
    if (windowPorts.view) windowPorts.view->updateProjectionDepth();
    return false;
}
