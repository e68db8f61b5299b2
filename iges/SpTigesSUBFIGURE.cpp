// Subfigure definitions and instances as model assemblies, and external file references read
// into the same model.
#include "iges/SpTigesSTRUCTURE.h"

#include <algorithm>
#include <istream>
#include <memory>
#include <string>

#include "foundation/FilePaths.h"
#include "foundation/SpTexternalFILES.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/StringTable.h"
#include "foundation/TranslatorOptions.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesLN.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"

namespace {

constexpr int32_t msgFailOpenExternal = 62581;
constexpr int32_t msgSubfigureHoldsItself = 63100;
constexpr int32_t msgExternalCycle = 63101;
constexpr int32_t msgNotInFormat = 63096;
constexpr int32_t msgTooDeep = 63097;

void countConverted(SpTigesFILEctx* context, int32_t type)
{
    if (SpTsummaryROW* row = context ? context->summary.rowOf(type) : nullptr) ++row->converted;
}

// Sets the flag for the life of the guard.
class SpTbusyMARK {
public:
    explicit SpTbusyMARK(bool& flag) : mark(flag) { mark = true; }
    ~SpTbusyMARK() { mark = false; }
    SpTbusyMARK(const SpTbusyMARK&) = delete;
    SpTbusyMARK& operator=(const SpTbusyMARK&) = delete;

private:
    bool& mark;
};

// The reader-wide values a nested read sets for itself, put back when it is done.
class SpTreaderSTATEsave {
public:
    SpTreaderSTATEsave()
        : code(translatorOptions.sendingSystemCode), flag(translatorOptions.senderCompanionFlag),
          resolution(igesRealResolution)
    {
    }
    ~SpTreaderSTATEsave()
    {
        translatorOptions.sendingSystemCode = code;
        translatorOptions.senderCompanionFlag = flag;
        igesRealResolution = resolution;
        resumeProgressReports();
    }
    SpTreaderSTATEsave(const SpTreaderSTATEsave&) = delete;
    SpTreaderSTATEsave& operator=(const SpTreaderSTATEsave&) = delete;

private:
    int32_t code;
    bool flag;
    double resolution;
};

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The referenced name as a path: backslashes as separators, a relative name taken from the
// referring file's folder.
std::string resolveReference(const SpTwstr& name, const SpTigesFILEctx* referrer)
{
    std::string path = filePathBytes(name.buffer ? name.buffer : u"");
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] == '/' || !referrer) return path;
    return folderOf(filePathBytes(referrer->fileName.buffer ? referrer->fileName.buffer : u"")) + path;
}

// Subfigure definitions being converted on this thread, nested ones and those of named files
// included: the model's assemblies may not nest deeper than its files hold.
thread_local int32_t assemblyDepth = 0;

class SpTdepthLEVEL {
public:
    SpTdepthLEVEL() { ++assemblyDepth; }
    ~SpTdepthLEVEL() { --assemblyDepth; }
    SpTdepthLEVEL(const SpTdepthLEVEL&) = delete;
    SpTdepthLEVEL& operator=(const SpTdepthLEVEL&) = delete;
    bool tooDeep() const { return assemblyDepth > kMaxAssemblyLevels; }
};

// Reads one line as the reader does: up to 80 columns or the line end; false at the end.
bool readHeadLine(std::streambuf& in, std::string& line)
{
    line.clear();
    int c = in.sgetc();
    if (c == std::char_traits<char>::eof()) return false;
    for (; line.size() < 80 && c != std::char_traits<char>::eof() && c != '\n' && c != '\r'; c = in.snextc())
        line.push_back(char(c));
    for (c = in.sgetc(); c == '\r' || c == '\n'; c = in.snextc()) {
    }
    return true;
}

// True when the stream opens as an IGES file: Start lines (S in column 73), then a Global line
// whose first field is a parameter delimiter ("1H," or an empty field). Reads at most the
// first 64 KiB, then rewinds.
bool opensAsIges(std::istream& input)
{
    constexpr size_t kHeadBytes = 65536;
    std::streambuf& in = *input.rdbuf();
    std::string line;
    size_t read = 0;
    bool ok = false;
    while (read < kHeadBytes && readHeadLine(in, line)) {
        read += line.size() + 1;
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (line.size() < 73) break;
        if (line[72] == 'S') continue;
        if (line[72] != 'G') break;
        const size_t first = line.find_first_not_of(' ');
        ok = first < 72 && (line[first] == ',' || line.compare(first, 2, "1H") == 0);
        break;
    }
    input.clear();
    input.seekg(0);
    return ok;
}

void logExternalError(int32_t message, const std::string& path)
{
    msgLog.appendErrorTag().appendStringId(message).appendNarrowText(" ").appendText(filePathFromBytes(path).c_str());
    msgLog.endLine();
}

// A named file's occurrence is what the reference made.
void keepExternalResult(SpTigesXTERNref& reference, SpTrefLIST<SpTdbTOPent>& results, SpTdbINSTANCE* made)
{
    if (!made) return;
    results.append(made);
    void* item = static_cast<SpTdbENTITY*>(made);
    addAttribute(reference.attributes, kConvertedAttr, kAttriPointerArray, SpTattriVALUE::ofArray(&item, 1));
}

// The definition's own DE matrix acts first, in definition space.
void composeDefinitionMatrix(SpTviewMATRIX& placement, const SpTigesSUBFIGUREdefinition& definition)
{
    if (definition.transformation) placement = placement.premultiplied(definition.transformation->matrix);
}

} // namespace

void resumeProgressReports()
{
    progressMeter.suspended = false;
}

// ---- 308 ----------------------------------------------------------------------------------

SpTigesSUBFIGUREdefinition::~SpTigesSUBFIGUREdefinition()
{
    SpTigesSUBFIGUREdefinition::dropCountedLinks();
}

void SpTigesSUBFIGUREdefinition::dropCountedLinks()
{
    SpTigesAstruct::dropCountedLinks();
    for (SpTigesAent* m : std::exchange(members, {})) SpTrCOUNT::release(m);
}

bool SpTigesSUBFIGUREdefinition::readParameters(SpTigesLN& reader)
{
    int32_t type = 0;
    reader.readInt(type);
    checkParameterType(type, reader);
    reader.readInt(depth);
    reader.readString(name);
    int32_t n = 0;
    reader.readInt(n);
    for (int32_t i = 0; i < n && *reader.cursor != reader.recordDelimiter; ++i) {
        SpTigesAent* e = reader.readPointer(true);
        if (!e || std::find(members.begin(), members.end(), e) != members.end()) continue;
        SpTrCOUNT::addRef(e);
        members.push_back(e);
        e->makePhysicallyDependent();
    }
    return true;
}

SpTdbINSTgroup* SpTigesSUBFIGUREdefinition::toAssemblyDefinition(SpTdbMODEL* model,
                                                                 const SpTigesSOURCErecorder* recorder)
{
    const std::vector<SpTdbENTITY*> done = convertedEntities(*this);
    if (!done.empty()) return static_cast<SpTdbINSTgroup*>(done.front());
    if (!valid) return nullptr;
    if (converting) {
        reportWarning(msgSubfigureHoldsItself);
        return nullptr;
    }
    if (emptyAtDepth > 0 && assemblyDepth + 1 >= emptyAtDepth) return nullptr;
    SpTbusyMARK busy(converting);
    const SpTdepthLEVEL level;
    if (level.tooDeep()) {
        const std::string shown = name.isEmpty() ? entityName() : name.toStdString();
        const std::u16string text = utf8ToUtf16(shown.empty() ? "DE " + std::to_string(deNumber) : shown);
        msgLog.appendWarningTag().appendText(formatMessage(msgTooDeep, text.c_str())).endLine();
        emptyAtDepth = assemblyDepth;
        if (fileContext) fileContext->deepAssembliesLeftOut = true;
        return nullptr;
    }
    progressMeter.advance(1);
    SpTrefLIST<SpTdbTOPent> collected;
    for (SpTigesAent* m : members) {
        if (const std::vector<SpTdbENTITY*> made = convertedEntities(*m); !made.empty()) {
            for (SpTdbENTITY* e : made) collected.append(static_cast<SpTdbTOPent*>(e));
        } else if (m->typeNumber == 408) {
            if (SpTdbINSTANCE* i = static_cast<SpTigesSUBFIGUREinstance*>(m)->makeModelInstance(model, false, recorder)) {
                collected.append(i);
                countConverted(fileContext, 408);
            }
        } else {
            SpTrefLIST<SpTdbTOPent> made;
            convertInto(m, made, model, false, recorder);
            if (!made.isEmpty()) countConverted(fileContext, m->igesType());
            forEachItem(made, [&](SpTdbTOPent* e) { collected.append(e); });
        }
    }
    if (collected.isEmpty()) {
        emptyAtDepth = assemblyDepth;
        return nullptr;
    }
    bool taken = false;
    const SpTwstr wanted = wideEntityName(name.isEmpty() ? entityName() : name.toStdString(), model, taken);
    auto* definition = new SpTdbINSTgroup(&model->names, wanted.isEmpty() ? nullptr : wanted.buffer);
    // Unheld until the instance that asked for it takes it; later ones find it under "bnCnvt".
    recordRenamed(recorder, wanted, taken, definition);
    forEachItem(collected, [&](SpTdbTOPent* e) {
        if (e && definition->addMember(e)) model->releaseEntitySlot(e);
    });
    void* item = static_cast<SpTdbENTITY*>(definition);
    addAttribute(attributes, kConvertedAttr, kAttriPointerArray, SpTattriVALUE::ofArray(&item, 1));
    countConverted(fileContext, 308);
    return definition;
}

// ---- 408 ----------------------------------------------------------------------------------

SpTigesSUBFIGUREinstance::~SpTigesSUBFIGUREinstance()
{
    SpTrCOUNT::release(std::exchange(definition, nullptr));
}

void SpTigesSUBFIGUREinstance::dropCountedLinks()
{
    SpTigesAstruct::dropCountedLinks();
    SpTrCOUNT::release(std::exchange(definition, nullptr));
}

bool SpTigesSUBFIGUREinstance::readParameters(SpTigesLN& reader)
{
    int32_t type = 0;
    reader.readInt(type);
    checkParameterType(type, reader);
    SpTigesAent* d = reader.readPointer(false);
    bool ok = true;
    if (d && d->typeNumber == 308) {
        SpTrCOUNT::addRef(d);
        SpTrCOUNT::release(std::exchange(definition, static_cast<SpTigesSUBFIGUREdefinition*>(d)));
    } else {
        if (d) reader.reportPositionWarning(msgIgesInvalidPointer);
        ok = false;
    }
    reader.readReal(x);
    reader.readReal(y);
    reader.readReal(z);
    s = 1.0;
    while (*reader.cursor == ' ') ++reader.cursor;
    if (*reader.cursor != reader.parameterDelimiter && *reader.cursor != reader.recordDelimiter) reader.readReal(s);
    return ok;
}

SpTdbINSTANCE* SpTigesSUBFIGUREinstance::makeModelInstance(SpTdbMODEL* model, bool topLevel,
                                                           const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this) || !definition) return nullptr;
    // p S, then the 408's own matrix, then the translation.
    SpTviewMATRIX placement;
    if (transformation) placement = transformation->matrix;
    placement = placement.premultiplied(SpTviewMATRIX(s, s, s));
    placement = SpTviewMATRIX::makeTranslation(x, y, z).premultiplied(placement);
    composeDefinitionMatrix(placement, *definition);
    SpTdbINSTgroup* made = definition->toAssemblyDefinition(model, recorder);
    if (!made) return nullptr;
    bool taken = false;
    const SpTwstr wanted = wideEntityName(entityName(), model, taken);
    auto* instance = new SpTdbINSTANCE(made, model, wanted.isEmpty() ? nullptr : wanted.buffer);
    recordRenamed(recorder, wanted, taken, instance);
    instance->setTransform(new SpTviewMATRIX(placement));
    recordConversion(*this, instance, model, topLevel);
    return instance;
}

SpTdbTOPent* SpTigesSUBFIGUREinstance::toModelEntity(SpTdbMODEL* model, bool topLevel,
                                                     const SpTigesSOURCErecorder* recorder)
{
    return makeModelInstance(model, topLevel, recorder);
}

// ---- 416 ----------------------------------------------------------------------------------

bool SpTigesXTERNref::readParameters(SpTigesLN& reader)
{
    int32_t type = 0;
    reader.readInt(type);
    checkParameterType(type, reader);
    SpTstr text;
    reader.readString(text);
    fileName = SpTwstr(text.isEmpty() ? "" : text.buffer);
    if (formNumber == 0 && *reader.cursor != reader.recordDelimiter) reader.readString(entityNameText);
    return true;
}

void SpTigesXTERNref::toModelEntities(SpTrefLIST<SpTdbTOPent>& results, SpTdbMODEL* model, bool,
                                      const SpTigesSOURCErecorder* recorder)
{
    progressMeter.advance(1);
    SpTreaderSTATEsave saved;
    progressMeter.suspended = true;
    const std::string path = resolveReference(fileName, fileContext);
    fileName = SpTwstr(filePathFromBytes(path));
    SpTexternalSCOPE scope(fileContext ? std::u16string(fileContext->fileName.view()) : std::u16string());
    SpTexternalFILES& files = scope.files();
    std::string canonical;
    switch (files.consider(path, canonical)) {
    case SpTexternalFILES::SpTverdict::missing: logExternalError(msgFailOpenExternal, path); return;
    case SpTexternalFILES::SpTverdict::cycle:
    case SpTexternalFILES::SpTverdict::tooDeep:
        logExternalError(msgExternalCycle, path);
        files.markFailed();
        return;
    case SpTexternalFILES::SpTverdict::spent: return;
    case SpTexternalFILES::SpTverdict::shared: {
        auto* shared = static_cast<SpTdbINSTgroup*>(files.sharedResult(canonical));
        keepExternalResult(*this, results, shared ? new SpTdbINSTANCE(shared, model, nullptr) : nullptr);
        return;
    }
    case SpTexternalFILES::SpTverdict::read: break;
    }
    SpTregularINPUT input(canonical);
    if (!input.isOpen()) {
        logExternalError(msgFailOpenExternal, path);
        return;
    }
    if (!opensAsIges(input.stream())) {
        msgLog.appendErrorTag().appendText(formatMessage(msgNotInFormat, filePathFromBytes(path).c_str(), u"IGES")).endLine();
        files.markFailed();
        return;
    }
    // The named file's definition is one level of the model's assemblies.
    const SpTdepthLEVEL level;
    if (level.tooDeep()) {
        msgLog.appendWarningTag().appendText(formatMessage(msgTooDeep, filePathFromBytes(path).c_str())).endLine();
        files.markFailed();
        return;
    }
    const SpTexternalREADING reading(files, canonical);
    SpTigesFILEctx nested(input.stream(), fileName.buffer, estimateFromTail(input.tail(410), input.size()));
    if (nested.failed) {
        files.markFailed();
        return;
    }
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made(convertIgesFile(model, nested, recorder));
    std::vector<SpTdbTOPent*> entities;
    forEachItem(*made, [&](SpTdbTOPent* e) { entities.push_back(e); });
    const std::u16string wide = filePathFromBytes(canonical);
    const char16_t *folder = nullptr, *name = nullptr, *extension = nullptr;
    splitPath(wide.c_str(), folder, name, extension);
    SpTdbINSTANCE* occurrence = occurrenceOfFile(entities, model, name);
    files.keepResult(canonical, occurrence ? occurrence->definition : nullptr);
    keepExternalResult(*this, results, occurrence);
}
