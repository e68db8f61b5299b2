// Subfigure definitions and instances as model assemblies, and external file references read
// into the same model.
#include "iges/SpTigesSTRUCTURE.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/FilePaths.h"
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
constexpr int32_t msgSubfigureHoldsItself = 63053;
constexpr int32_t msgExternalCycle = 63054;
// Files that an input file names nest at most this deep.
constexpr int32_t kMaxExternalDepth = 32;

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
    std::string path = utf16ToUtf8(name.buffer ? name.buffer : u"");
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] == '/' || !referrer) return path;
    return folderOf(utf16ToUtf8(referrer->fileName.buffer ? referrer->fileName.buffer : u"")) + path;
}

std::string canonicalPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// True when the file is one being read already, or the chain of referring files is too long.
bool refusedNesting(const std::string& canonical, const SpTigesFILEctx* referrer)
{
    int32_t depth = 1;
    for (const SpTigesFILEctx* c = referrer; c; c = c->referrer, ++depth) {
        if (depth >= kMaxExternalDepth) return true;
        const std::string open = canonicalPath(utf16ToUtf8(c->fileName.buffer ? c->fileName.buffer : u""));
        if (open == canonical) return true;
    }
    return false;
}

// The whole content of a regular file; false for anything else (a FIFO or a device would block
// or never end) or when it cannot be read.
bool readRegularFile(const std::string& path, std::string& content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char chunk[65536];
    for (ssize_t n; ok && (n = read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0) ok = false;
        else content.append(chunk, size_t(n));
    }
    close(fd);
    return ok;
}

void logExternalError(int32_t message, const std::string& path)
{
    msgLog.appendErrorTag().appendStringId(message).appendNarrowText(" ").appendText(utf8ToUtf16(path).c_str());
    msgLog.endLine();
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
    SpTbusyMARK busy(converting);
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
    if (collected.isEmpty()) return nullptr;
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
    fileName = SpTwstr(utf8ToUtf16(path));
    if (refusedNesting(canonicalPath(path), fileContext)) {
        logExternalError(msgExternalCycle, path);
        return;
    }
    std::string content;
    if (!readRegularFile(path, content)) {
        logExternalError(msgFailOpenExternal, path);
        return;
    }
    const std::string_view tail = std::string_view(content).substr(content.size() > 410 ? content.size() - 410 : 0);
    std::istringstream input(content);
    SpTigesFILEctx nested(input, fileName.buffer, estimateFromTail(tail, int64_t(content.size())));
    if (nested.failed) return;
    nested.referrer = fileContext;
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made(convertIgesFile(model, nested, recorder));
    std::vector<void*> items;
    forEachItem(*made, [&](SpTdbTOPent* e) {
        results.append(e);
        items.push_back(static_cast<SpTdbENTITY*>(e));
    });
    if (!items.empty())
        addAttribute(attributes, kConvertedAttr, kAttriPointerArray,
                     SpTattriVALUE::ofArray(items.data(), int32_t(items.size())));
}
