// The writer operations of the File menu, their starters, enable rules and command rows.
#include "app/driver/WriterOperations.h"

#include "app/driver/AcisAssemblyFiles.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "app/driver/SpTopenFILE.h"
#include "app/driver/WorkerThread.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "formats/vrml/VrmlExport.h"
#include "formats/vda/VdaExport.h"
#include "iges/SpTigesFILEctx.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "platform/os/SafeFileWrite.h"
#include "step/SpTwriteSTEP.h"
#include "xt/XtWriteFile.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// String-table ids. The two failure ids end up as log lines, the others as the status bar prompt,
// the pick prompt and the progress dialog's caption.
constexpr int32_t msgSelectFileToSave = 62345;
constexpr int32_t msgPickToWrite = 62346;
constexpr int32_t msgFailOpenOutput = 62483;
constexpr int32_t msgFailWrite = 62514;
constexpr int32_t msgWritingFileCaption = 63068;
// The after-read stage rows the VRML and STL writes plan their meter with.
constexpr int32_t kVrmlStageRow = 7;
constexpr int32_t kStlStageRow = 8;
// Deeper assemblies than this are cut off where the model walks stop too.
constexpr int32_t kAssemblyDepthLimit = 51;

using SpTwriteLIST = SpTgenLIST<SpTdbTOPent*>;

// Builds one log line in the shared msgLog, the error tag first, then the string of the id;
// endLine() closes it so that the next message starts a line of its own.
void logError(int32_t id)
{
    msgLog.appendErrorTag().appendStringId(id);
    msgLog.endLine();
}

// The save dialog; the options flag adds the translation options button.
bool chooseOutput(const char16_t* filter, const char16_t* extension, bool withOptions, SpTwstr& path)
{
    // The prompt is set before the port is looked at, so it shows even when no dialog can. A
    // missing files port answers false, which the callers treat just like a cancelled dialog.
    setStatusBarText(loadString(msgSelectFileToSave));
    if (!windowPorts.files) return false;
    if (withOptions)
        return windowPorts.files->chooseFileWithOptions(true, filter, extension, path, documentHooks.fileOptions);
    return windowPorts.files->chooseFile(true, filter, extension, path);
}

// Makes the pick argument of the picking forms. The caller gets a bare pointer and passes it on to
// addArg(); until then it may still set more on it, as SpTwXT does with its filter.
SpTpickMETHOD* writePick(int32_t maximum, std::initializer_list<int32_t> types)
{
    auto* pick = new SpTpickMETHOD(maximum, loadString(msgPickToWrite));
    for (int32_t type : types) pick->allowedTypes.appendToList(type);
    return pick;
}

// The title of a writer made for a kind: the write-all title for any kind but 4 and 5.
int32_t titleForKind(int32_t kind, int32_t all, int32_t unlisted, int32_t picked)
{
    // The title is all that remains of the kind: the execute() methods compare titleId with the
    // picked title to choose their branch. An unlisted write therefore differs from a write-all in
    // its title only.
    if (kind == kWritePicked) return picked;
    return kind == kWriteAllUnlisted ? unlisted : all;
}

// A body is written by itself only when picked at the top level, not as part of an occurrence.
bool acceptTopLevelBody(SpTentARGitem*, SpTdrawPATH* path, SpToper*)
{
    // Both a null path and an empty one mean the top level.
    return !path || path->empty();
}

// One pick of argument 0: the entity and the path it was picked under (null at the top level).
struct SpTwritePICK {
    // Both pointers are borrowed from the operation's pick argument and hold no reference, so a
    // pick is good only while the operation and its model stand.
    SpTdbTOPent* entity;
    SpTdrawPATH* path;
};

// Turns the results of argument 0 into entity and path pairs, in pick order. Items that are not
// entities, or whose type is no top-level type, are dropped; null results give an empty vector.
std::vector<SpTwritePICK> pickedEntities(const SpToper& operation)
{
    std::vector<SpTwritePICK> picks;
    const SpTargLIST* results = operation.results(0);
    const auto* method = dynamic_cast<const SpTpickMETHOD*>(operation.method(0));
    for (int32_t i = 0; results && i < results->count; ++i) {
        SpTargITEM* item = results->items[i];
        // The kind must be tested before the cast below, which is right for entity items only.
        if (!item || item->kind != kItemEntity) continue;
        SpTdbENTITY* entity = static_cast<SpTentARGitem*>(item)->entity();
        // This type test is what permits the static_cast to SpTdbTOPent further down.
        if (!entity || !isTopTypeCode(entity->type)) continue;
        // The path is looked up by the item's index among the results, not among the kept picks:
        // when item 0 is skipped, item 1 still gets path 1.
        SpTdrawPATH* path = method ? method->pickedPath(i) : nullptr;
        // An empty path is folded into null, so later code has a single form of "top level" to
        // deal with.
        picks.push_back({static_cast<SpTdbTOPent*>(entity), path && !path->empty() ? path : nullptr});
    }
    return picks;
}

// The list the writers take; its nodes hold no references.
void fillList(SpTwriteLIST& list, const std::vector<SpTwritePICK>& picks)
{
    // The entities must outlive the list, as it does nothing to keep them alive.
    for (const SpTwritePICK& pick : picks) list.appendToList(pick.entity);
}

// A copy of the entity in the scratch model, moved by the placement when there is one; null for
// entities that are not copied.
SpTdbTOPent* placedCopy(SpTdbTOPent* entity, const SpTviewMATRIX* placement, SpTdbMODEL& scratch)
{
    // The transform is applied to the copy, so the picked entity in the user's model stays where
    // it is. Callers may ignore the result, since the copy is already in the scratch model.
    SpTdbTOPent* copy = entity->cloneInto(&scratch);
    if (copy && placement) copy->transform(*placement);
    return copy;
}

// A new instance of the scratch model placing the entity where its occurrence shows it, so that
// the writer places it as it places picked instances; null when it cannot hold the entity.
SpTdbTOPent* placedOccurrence(SpTdbTOPent* entity, const SpTviewMATRIX& placement, SpTdbMODEL& scratch)
{
    // The holder owns the new definition until the instance has it, so the early return below
    // releases it when the member is refused.
    SpTrefHOLDER<SpTdbINSTgroup> definition(new SpTdbINSTgroup);
    if (!definition->addMember(entity)) return nullptr;
    auto* instance = new SpTdbINSTANCE(definition.get(), &scratch, nullptr);
    // The instance gets a matrix of its own, so it does not depend on how long the caller keeps
    // the placement.
    instance->setTransform(new SpTviewMATRIX(placement));
    return instance;
}

// Copies of the bodies an instance places, each moved by the transforms above it.
void collectPlacedBodies(SpTdbINSTANCE* instance, const SpTviewMATRIX* above, SpTdbMODEL& scratch, int32_t depth)
{
    // The first call comes with depth 0 and each nested instance adds 1, so depths 0 to 51 are
    // walked, 52 levels, and depth 52 returns at once. The limit also ends the recursion if a
    // definition should contain itself.
    if (!instance || !instance->definition || depth > kAssemblyDepthLimit) return;
    // Combines this instance's transform with the one from above. Nested instances receive the
    // result as their own "above", so a body is moved once, by the whole chain over it.
    SpTrefHOLDER<SpTviewMATRIX> placement(instance->newCombinedTransform(above));
    const SpTrefLIST<SpTdbTOPent>& members = instance->definition->members;
    // The member list is a ring: the last node's next is the head again, which the step turns into
    // null to end the loop. With a single member, next equals head at once and the body runs one
    // time.
    for (auto* n = members.head; n; n = n->next == members.head ? nullptr : n->next) {
        SpTdbTOPent* member = n->value;
        if (!member) continue;
        if (member->type == kTypeAssembly)
            collectPlacedBodies(static_cast<SpTdbINSTANCE*>(member), placement.get(), scratch, depth + 1);
        else if (member->type == kTypeBody)
            placedCopy(member, placement.get(), scratch);
    }
}

// Null picks mean the whole current model, otherwise just the listed entities are written.
// Failures are logged here, so the callers can ignore the answer.
bool writeIges(const SpTwriteLIST* picks, const char16_t* path)
{
    qvxos::SafeFileWriter file(filePathBytes(path));
    if (!file.open()) {
        // This one message goes untagged, as the IGES write has always logged it.
        msgLog.appendText(formatMessage(msgFailOpenOutput, path));
        // The message must be closed here because this branch does not go through logError().
        msgLog.endLine();
        return false;
    }
    // The context is filled completely from the model or the picks before anything is written to
    // the stream.
    SpTigesFILEctx context;
    if (picks)
        context.fromEntities(*picks, docData.currentModel, path);
    else
        context.fromModel(docData.currentModel, path);
    // The order matters: commit() runs only when writeFile() answered 1, so a failed write is not
    // committed. A failure of either step gives the same log line.
    const bool ok = context.writeFile(file.stream()) == 1 && file.commit();
    if (!ok) logError(msgFailWrite);
    return ok;
}

// Both protocols have a picked title of their own, so the two must be tested together.
bool isStepPicking(int32_t titleId)
{
    return titleId == kWriteStep203PickedTitle || titleId == kWriteStep214PickedTitle;
}

// The path without its extension, as the XT files are named from it.
std::u16string withoutExtension(const char16_t* path)
{
    std::u16string base(path);
    const size_t dot = base.find_last_of(u'.');
    const size_t slash = base.find_last_of(u"/\\");
    // The dot counts only when it follows the last separator. In "out/v1.2/part" the last dot is
    // at 6 and the last slash at 8, so nothing is cut; "out/part.x_t" becomes "out/part".
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) base.resize(dot);
    return base;
}

// What the worker writes and what it answers.
struct WriteTaskRecord {
    // The record lives on the stack of execute() and reaches the worker as a bare pointer. That
    // holds because runWriteTask() returns only after the thread was joined.
    SpTwstr path;
    // The operation's title id, by which writeVrmlTask() tells a picked write from a whole-model
    // one.
    int32_t operationId = 0;
    std::vector<SpTdbTOPent*> picks;
    bool binary = false;
    // Set on the worker and read after the join, so it needs no lock. It starts false: a task that
    // sets nothing counts as failed.
    bool ok = false;
};

// Runs on the worker thread, so it takes everything from the record and the model and touches
// neither the operation nor the dialog.
void writeVrmlTask(void* argument)
{
    auto* task = static_cast<WriteTaskRecord*>(argument);
    const SpTvrmlSETTINGS settings = vrmlExportSettings();
    if (task->operationId == kWriteVrmlPickedTitle) {
        SpTwriteLIST list;
        for (SpTdbTOPent* entity : task->picks) list.appendToList(entity);
        task->ok = writeVrmlEntities(docData.currentModel, list, task->path.text(), settings);
    } else {
        task->ok = writeVrmlModel(docData.currentModel, task->path.text(), settings);
    }
    // Reached after success and failure alike, so the meter is ended in both cases.
    progressMeter.finish();
}

// Runs on the worker thread like the VRML task, but always writes the whole model; the record's
// picks play no part.
void writeStlTask(void* argument)
{
    auto* task = static_cast<WriteTaskRecord*>(argument);
    // The writer is a function pointer filled elsewhere. When it is null, ok becomes false and
    // runWriteTask() logs a failed write instead of calling through null.
    task->ok = stlModelIo.write && stlModelIo.write(docData.currentModel, task->path.text(), task->binary, toleranceSettings);
    progressMeter.finish();
}

// Runs the task on the worker behind the progress dialog; a failed write ends in an error line.
void runWriteTask(WriteTaskRecord& task, void (*work)(void*), int32_t stageRow)
{
    // The meshes the writers take are made the same way as for the batch writes.
    prepareBodiesForMeshing(docData.currentModel, toleranceSettings);
    // The callback finds its dialog through the current worker, so progress reported before
    // beginWorkerWithProgress() is simply dropped.
    progressMeter.startAfterReadStages(reportWorkerProgress, stageRow);
    SpTworkerHOLDER holder;
    // This only prepares the thread and the dialog; the task starts in runWorkerModal(), which
    // comes back once the thread has ended. From then on task.ok is final.
    beginWorkerWithProgress(holder, work, &task, loadString(msgWritingFileCaption));
    runWorkerModal(holder);
    endWorker(holder);
    // The meter is shared by other tasks, so the callback is taken off it once this worker is
    // gone.
    progressMeter.callback = nullptr;
    if (!task.ok) logError(msgFailWrite);
}

} // namespace

// ---- the operations ----------------------------------------------------------------------

SpTwIGES::SpTwIGES(int32_t kind)
    : SpToper(titleForKind(kind, kWriteIgesAllTitle, kWriteIgesUnlistedTitle, kWriteIgesPickedTitle), kind == kWritePicked)
{
    if (kind == kWritePicked) addArg(writePick(kAnyNumber, {kPickTopLevelEntity}));
}

// Answers false on every path, after a written file as after a cancelled dialog; whether the write
// worked shows in the log only.
bool SpTwIGES::execute()
{
    SpTwstr path;
    if (!chooseOutput(u"Iges Files (*.igs;*.iges)|*.igs;*.iges|All Files (*.*)|*.*||", u"igs", true, path)) return false;
    // Write-all and unlisted both come through here, and null picks select the whole model.
    if (titleId != kWriteIgesPickedTitle) {
        writeIges(nullptr, path.text());
        return false;
    }
    SpTwriteLIST list;
    fillList(list, pickedEntities(*this));
    writeIges(&list, path.text());
    return false;
}

// Any protocol but 203 counts as 214, in the title and in the stored number alike. The two choices
// must agree, since execute() takes the picking from the title and the protocol from the member.
SpTwSTEP::SpTwSTEP(int32_t kind, int32_t protocol)
    : SpToper(protocol == 203 ? titleForKind(kind, kWriteStep203AllTitle, kWriteStep203UnlistedTitle, kWriteStep203PickedTitle)
                              : titleForKind(kind, kWriteStep214AllTitle, kWriteStep214UnlistedTitle, kWriteStep214PickedTitle),
              kind == kWritePicked),
      protocol(protocol == 203 ? 203 : 214)
{
    if (kind == kWritePicked)
        addArg(writePick(kAnyNumber, {kTypePoint, kTypeCurve, kTypeCompCrv, kTypeSurface, kTypeBody, kPickTopLevelAssembly}));
}

// A whole-model write goes straight to the writer. A picked one first builds two lists in step,
// entities and placements, adding wrapper instances where the writer needs them.
bool SpTwSTEP::execute()
{
    SpTwstr path;
    if (!chooseOutput(u"Step Files (*.stp;*.step)|*.stp;*.step|All Files (*.*)|*.*||", u"stp", true, path)) return false;
    const int32_t stepProtocol = protocol == 203 ? stepProtocolAp203 : stepProtocolAp214;
    SpTdbMODEL* model = docData.currentModel;
    if (!isStepPicking(titleId)) {
        writeStepFileSafely(path.text(), stepProtocol, [model, &path](SpTwriteSTEP& w) { return w.writeModel(model, path.text()); });
        return false;
    }
    // The writer places only instances by their occurrence: anything else picked inside an
    // assembly goes to it inside an instance that stands for that occurrence.
    SpTdbMODEL scratch;
    // The wrapper instances must be measured in the units of the model their members come from.
    scratch.units = model->units;
    // Entry i of transforms belongs to entry i of this list, so each pick has to append to both.
    // The transforms are bare pointers, which the holders in held keep alive until the writer is
    // done.
    SpTgenLIST<SpTdbENTITY*> list;
    SpTbasicARRAY<const SpTviewMATRIX*> transforms{8};
    std::vector<SpTrefHOLDER<SpTviewMATRIX>> held;
    for (const SpTwritePICK& pick : pickedEntities(*this)) {
        SpTrefHOLDER<SpTviewMATRIX> placement(makePathTransform(pick.path));
        // An occurrence's body gets a wrapper instance; a pick without placement, or an instance,
        // goes in as it is. When the wrapper cannot be made, the entity itself is listed along
        // with its placement.
        SpTdbTOPent* moved =
            placement && pick.entity->type != kTypeAssembly ? placedOccurrence(pick.entity, *placement, scratch) : nullptr;
        list.appendToList(moved ? moved : pick.entity);
        // A wrapper already carries the placement, so its entry is null; passing the matrix as
        // well would hand the writer the same placement twice.
        transforms.append(moved ? nullptr : placement.get());
        // Moving the holder leaves the matrix where it is, so the pointer appended above stays
        // valid, even when the vector grows.
        held.push_back(std::move(placement));
    }
    writeStepFileSafely(path.text(), stepProtocol,
                        [&](SpTwriteSTEP& w) { return w.writeSelection(list, transforms, model, path.text()); });
    return false;
}

SpTwVDA::SpTwVDA(int32_t kind)
    : SpToper(titleForKind(kind, kWriteVdaAllTitle, kWriteVdaUnlistedTitle, kWriteVdaPickedTitle), kind == kWritePicked)
{
    if (kind == kWritePicked) addArg(writePick(kAnyNumber, {kPickTopLevelEntity}));
}

bool SpTwVDA::execute()
{
    SpTwstr path;
    if (!chooseOutput(u"Vda Files (*.vda;*.vda-fs)|*.vda;*.vda-fs|All Files (*.*)|*.*||", u"vda", false, path)) return false;
    // The writer logs why it failed, the open failure included.
    writeVdaFile(docData.currentModel, path.text());
    return false;
}

// Takes the title id itself instead of a kind, as there are three forms: all, assembly and picked.
// Only the picked one asks for an argument.
SpTwSAT::SpTwSAT(int32_t operationId) : SpToper(operationId, operationId == kWriteSatPickedTitle)
{
    if (operationId == kWriteSatPickedTitle)
        addArg(writePick(kAnyNumber, {kTypePoint, kTypeCurve, kTypeCompCrv, kTypeSurface, kTypeBody, kPickTopLevelAssembly}));
}

bool SpTwSAT::execute()
{
    // The assembly form also offers the .asat and .asab names, which its branch below tells apart
    // from the part files.
    const char16_t* filter = titleId == kWriteSatAssemblyTitle
                                 ? u"Acis Files (*.sat;*.sab;*.asat;*.asab)|*.sat;*.sab;*.asat;*.asab|All Files (*.*)|*.*||"
                                 : u"Acis Files (*.sat;*.sab)|*.sat;*.sab|All Files (*.*)|*.*||";
    SpTwstr path;
    if (!chooseOutput(filter, u"sat", true, path)) return false;
    if (titleId == kWriteSatAssemblyTitle) {
        // Passed to fileTypeFromExtension() to be filled in. Starting at 2, it can meet the test
        // for 4 only when that call has set it.
        int32_t variant = 2;
        // ACIS assembly model files go where the dispatch sends them; every other name gets the
        // part files and their index (each failure is logged by the writer).
        if (fileTypeFromExtension(path.text(), variant) == fileTypeAcis && variant == 4)
            writeModelByType(docData.currentModel, path.text(), false);
        else
            writeAcisAssemblyFiles(docData.currentModel, path.text());
        return false;
    }
    if (titleId != kWriteSatPickedTitle) {
        writeModelByType(docData.currentModel, path.text(), false);
        return false;
    }
    // The picks go to the ACIS writer as a model of their own, placed as their occurrences are.
    SpTdbMODEL scratch;
    // Copied coordinates keep their size only if the scratch model has the units of the source.
    scratch.units = docData.currentModel->units;
    for (const SpTwritePICK& pick : pickedEntities(*this)) {
        SpTrefHOLDER<SpTviewMATRIX> placement(makePathTransform(pick.path));
        // An instance is flattened: its bodies at all walked levels are copied to their final
        // places, starting from the placement of the picked occurrence. Anything else is copied as
        // one entity.
        if (pick.entity->type == kTypeAssembly)
            collectPlacedBodies(static_cast<SpTdbINSTANCE*>(pick.entity), placement.get(), scratch, 0);
        else
            placedCopy(pick.entity, placement.get(), scratch);
    }
    // The dispatch sees an ordinary model, so picked and whole writes share one route; the scratch
    // model lives until the write returns.
    writeModelByType(&scratch, path.text(), false);
    return false;
}

SpTwXT::SpTwXT(int32_t operationId) : SpToper(operationId, operationId != kWriteXtAllTitle)
{
    if (operationId == kWriteXtBodiesTitle) {
        SpTpickMETHOD* pick = writePick(kAnyNumber, {kTypeBody});
        // Bodies inside an occurrence are refused at the pick, which is why execute() can copy the
        // picked ones without a placement.
        pick->filter = acceptTopLevelBody;
        addArg(pick);
    } else if (operationId == kWriteXtAssemblyTitle) {
        addArg(writePick(1, {kPickTopLevelAssembly}));
    }
}

// The XT writer names its files from the chosen path: nothing is made under the path itself.
bool SpTwXT::execute()
{
    SpTwstr path;
    if (!chooseOutput(u"Parasolid Files (*.x_t;*.xmt_txt)|*.x_t;*.xmt_txt|All Files (*.*)|*.*||", u"x_t", true, path))
        return false;
    // The whole-model write passes the chosen path on unchanged; the two picking forms below build
    // the name themselves.
    if (titleId == kWriteXtAllTitle) {
        writeModelByType(docData.currentModel, path.text(), true);
        return false;
    }
    const std::vector<SpTwritePICK> picks = pickedEntities(*this);
    if (titleId == kWriteXtAssemblyTitle) {
        // One assembly, written as an assembly: the last pick, when it is an instance; anything
        // else writes nothing.
        if (picks.empty() || picks.back().entity->type != kTypeAssembly) return false;
        // Whatever extension was chosen is replaced: "part.xmt_txt" and a bare "part" both give
        // "part.x_t".
        const std::u16string xtPath = withoutExtension(path.text()) + u".x_t";
        // The cast relies on the type test just above, which let only an instance through.
        writeXtAssembly(*static_cast<SpTdbINSTANCE*>(picks.back().entity), xtPath.c_str(), true);
        return false;
    }
    // The picked bodies are gathered in a model of their own so that the model dispatch can write
    // them; the current model is not changed.
    SpTdbMODEL scratch;
    scratch.units = docData.currentModel->units;
    for (const SpTwritePICK& pick : picks)
        if (pick.entity->type == kTypeBody) placedCopy(pick.entity, nullptr, scratch);
    const std::u16string xtPath = withoutExtension(path.text()) + u".x_t";
    writeModelByType(&scratch, xtPath.c_str(), true);
    return false;
}

SpTwVRML::SpTwVRML(int32_t kind)
    : SpToper(titleForKind(kind, kWriteVrmlAllTitle, kWriteVrmlUnlistedTitle, kWriteVrmlPickedTitle), kind == kWritePicked)
{
    if (kind == kWritePicked) addArg(writePick(kAnyNumber, {kPickTopLevelEntity}));
}

bool SpTwVRML::execute()
{
    SpTwstr path;
    if (!chooseOutput(u"Vrml Files (*.wrl;*.vrml)|*.wrl;*.vrml|All Files (*.*)|*.*||", u"wrl", true, path)) return false;
    // Started only after the dialog has closed. No return lies between this and endWaitCursor(),
    // so the two calls stay paired even when the write fails.
    glWindowContext.beginWaitCursor();
    WriteTaskRecord task;
    task.path = path;
    task.operationId = titleId;
    // The picks are read here, before the worker starts, so the task needs no access to the
    // operation. For a whole-model write the task does not look at them.
    for (const SpTwritePICK& pick : pickedEntities(*this)) task.picks.push_back(pick.entity);
    runWriteTask(task, writeVrmlTask, kVrmlStageRow);
    glWindowContext.endWaitCursor();
    return false;
}

// Inside the initializers "binary" is the parameter, so the title can be chosen before the member
// exists.
SpTwSTL::SpTwSTL(bool binary) : SpToper(binary ? kWriteStlBinaryTitle : kWriteStlTextTitle, 0), binary(binary) {}

bool SpTwSTL::execute()
{
    SpTwstr path;
    if (!chooseOutput(u"Stl Files (*.stl)|*.stl|All Files (*.*)|*.*||", u"stl", false, path)) return false;
    WriteTaskRecord task;
    task.path = path;
    task.operationId = titleId;
    // The form follows the command that was chosen, not the file name, as both forms use the .stl
    // extension.
    task.binary = binary;
    runWriteTask(task, writeStlTask, kStlStageRow);
    return false;
}

// ---- starters, rules and commands --------------------------------------------------------

void startWriteIgesOperation(int32_t kind)
{
    // The manager takes the new operation from here; none of the starters keeps a pointer to it.
    // The same holds for the ones below.
    operationManager.start(new SpTwIGES(kind));
}

void startWriteStepOperation(int32_t kind, int32_t protocol)
{
    operationManager.start(new SpTwSTEP(kind, protocol));
}

void startWriteSatOperation(int32_t operationId)
{
    operationManager.start(new SpTwSAT(operationId));
}

void startWriteXtOperation(int32_t kind, int32_t assembly)
{
    // The kind decides first, and assembly is looked at only for a picked write: (kWritePicked, 1)
    // gives the assembly form, (kWritePicked, 0) the bodies, and every other kind the whole model.
    const int32_t id = kind != kWritePicked ? kWriteXtAllTitle : assembly ? kWriteXtAssemblyTitle : kWriteXtBodiesTitle;
    operationManager.start(new SpTwXT(id));
}

void startWriteVdaOperation(int32_t kind)
{
    operationManager.start(new SpTwVDA(kind));
}

void startWriteVrmlOperation(int32_t kind)
{
    operationManager.start(new SpTwVRML(kind));
}

void startWriteStlOperation(int32_t binary)
{
    // Any nonzero number asks for the binary form.
    operationManager.start(new SpTwSTL(binary != 0));
}

// Enable rule of the two assembly writers. Without a current model it answers false.
bool modelHasAssemblies()
{
    return docData.currentModel && docData.currentModel->hasAssemblies();
}

bool notShowingDrawingAlone()
{
    // Only the display of a drawing by itself disables the command; every other mode allows it.
    return displaySettings.displayMode != kShowDrawing;
}

// Fills two tables: command rows, which start an operation through the manager, and title id rows,
// which only make the operation and return it.
void registerWriterCommands()
{
    registerCommand(kCommandWriteIgesAll, [] { startWriteIgesOperation(kWriteAll); });
    registerCommand(kCommandWriteIgesPicked, [] { startWriteIgesOperation(kWritePicked); });
    registerCommand(kCommandWriteStep214All, [] { startWriteStepOperation(kWriteAll, 214); });
    registerCommand(kCommandWriteStep214Picked, [] { startWriteStepOperation(kWritePicked, 214); });
    registerCommand(kCommandWriteStep203All, [] { startWriteStepOperation(kWriteAll, 203); });
    registerCommand(kCommandWriteStep203Picked, [] { startWriteStepOperation(kWritePicked, 203); });
    registerCommand(kCommandWriteSatAll, [] { startWriteSatOperation(kWriteSatAllTitle); });
    // The rule is passed as a function, not as its result, so it can be asked against the model
    // current at that time rather than the one at registration.
    registerCommand(kCommandWriteSatAssembly, [] { startWriteSatOperation(kWriteSatAssemblyTitle); }, modelHasAssemblies);
    registerCommand(kCommandWriteSatPicked, [] { startWriteSatOperation(kWriteSatPickedTitle); }, notShowingDrawingAlone);
    registerCommand(kCommandWriteXtAll, [] { startWriteXtOperation(kWriteAll, 0); });
    registerCommand(kCommandWriteXtBodies, [] { startWriteXtOperation(kWritePicked, 0); });
    registerCommand(kCommandWriteXtAssembly, [] { startWriteXtOperation(kWritePicked, 1); }, modelHasAssemblies);
    registerCommand(kCommandWriteVdaAll, [] { startWriteVdaOperation(kWriteAll); });
    registerCommand(kCommandWriteVrmlAll, [] { startWriteVrmlOperation(kWriteAll); });
    registerCommand(kCommandWriteVrmlPicked, [] { startWriteVrmlOperation(kWritePicked); });
    registerCommand(kCommandWriteStlBinary, [] { startWriteStlOperation(1); });
    registerCommand(kCommandWriteStlText, [] { startWriteStlOperation(0); });

    // The constructor arguments must lead to the very title the row is registered under: kWriteAll
    // with 203 gives kWriteStep203AllTitle. The spelled-out return type gives all these lambdas
    // one signature, though each makes a different class.
    registerOperationForId(kWriteIgesAllTitle, []() -> SpToper* { return new SpTwIGES(kWriteAll); });
    registerOperationForId(kWriteIgesPickedTitle, []() -> SpToper* { return new SpTwIGES(kWritePicked); });
    registerOperationForId(kWriteStep203AllTitle, []() -> SpToper* { return new SpTwSTEP(kWriteAll, 203); });
    registerOperationForId(kWriteStep203PickedTitle, []() -> SpToper* { return new SpTwSTEP(kWritePicked, 203); });
    registerOperationForId(kWriteStep214AllTitle, []() -> SpToper* { return new SpTwSTEP(kWriteAll, 214); });
    registerOperationForId(kWriteStep214PickedTitle, []() -> SpToper* { return new SpTwSTEP(kWritePicked, 214); });
    registerOperationForId(kWriteVdaAllTitle, []() -> SpToper* { return new SpTwVDA(kWriteAll); });
    registerOperationForId(kWriteSatAllTitle, []() -> SpToper* { return new SpTwSAT(kWriteSatAllTitle); });
    registerOperationForId(kWriteSatAssemblyTitle, []() -> SpToper* { return new SpTwSAT(kWriteSatAssemblyTitle); });
    registerOperationForId(kWriteSatPickedTitle, []() -> SpToper* { return new SpTwSAT(kWriteSatPickedTitle); });
    registerOperationForId(kWriteXtAllTitle, []() -> SpToper* { return new SpTwXT(kWriteXtAllTitle); });
    registerOperationForId(kWriteXtBodiesTitle, []() -> SpToper* { return new SpTwXT(kWriteXtBodiesTitle); });
    registerOperationForId(kWriteXtAssemblyTitle, []() -> SpToper* { return new SpTwXT(kWriteXtAssemblyTitle); });
    registerOperationForId(kWriteVrmlAllTitle, []() -> SpToper* { return new SpTwVRML(kWriteAll); });
    registerOperationForId(kWriteVrmlPickedTitle, []() -> SpToper* { return new SpTwVRML(kWritePicked); });
    registerOperationForId(kWriteStlBinaryTitle, []() -> SpToper* { return new SpTwSTL(true); });
    registerOperationForId(kWriteStlTextTitle, []() -> SpToper* { return new SpTwSTL(false); });
}
