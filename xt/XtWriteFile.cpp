// The XT writer's driver: parts into the node table, the transmit header, the node records.
#include "xt/XtWriteFile.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/FilePaths.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "foundation/TranslatorOptions.h"
#include "iges/SpTigesLEVELtable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "platform/os/SafeFileWrite.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"
#include "xt/XtBodyWriter.h"
#include "xt/XtNodeBuilder.h"

namespace {

constexpr int32_t msgFailOpenOutput = 62483;
constexpr int32_t msgWritingFile = 62512;
constexpr int32_t msgDoneWriting = 62513;
constexpr int32_t msgFailWrite = 62514;

struct SchemaVersion {
    const char* key;
    const char* modeller;
};

// By version 11 to 15: the schema key and the modeller version of the T51 line.
constexpr SchemaVersion schemaVersions[5] = {
    {"SCH_1100203_11004", "1100203"}, {"SCH_1201154_12103", "1201154"}, {"SCH_1300166_13006", "1300166"},
    {"SCH_1400184_14000", "1400184"}, {"SCH_1500137_15003", "1500137"},
};

// The header's items in lines of 80: before an item, 80 pending characters or more are written
// as a line (79 when the 80th is a blank, which starts the next line).
class HeaderLines {
public:
    explicit HeaderLines(std::ostream& o) : out(o) {}
    void item(const std::string& text)
    {
        if (pending.size() >= 80) {
            const size_t cut = pending[79] == ' ' ? 79 : 80;
            out << pending.substr(0, cut) << '\n';
            pending.erase(0, cut);
        }
        pending += text;
    }
    void endLine()
    {
        out << pending << '\n';
        pending.clear();
    }

private:
    std::ostream& out;
    std::string pending;
};

std::string narrowOrUnknown(const char16_t* text)
{
    if (!text || !*text) return "unknown";
    char buffer[1025];
    toNarrow(text, buffer, int32_t(sizeof buffer));
    return buffer;
}

// The file name of the path after its last '/' or '\'.
std::string fileNameOf(const char16_t* path)
{
    const std::string bytes = filePathBytes(path);
    const size_t slash = bytes.find_last_of("/\\");
    return slash == std::string::npos ? bytes : bytes.substr(slash + 1);
}

std::string dateText()
{
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%s-%d", local.tm_mday, months[local.tm_mon], local.tm_year + 1900);
    return text;
}

void writeRecordInt(SpTxtLN& w, int32_t n)
{
    const std::string item = std::to_string(n) + ' ';
    w.writeText(item.c_str());
}

void logSummary(int32_t bodies, int32_t assemblies)
{
    msgLog.appendInfoTag().appendNarrowText(
        (std::to_string(bodies) + " top-level Parasolid bodies and " + std::to_string(assemblies) +
         " Parasolid assemblies are written out").c_str());
    msgLog.endLine();
}

void warnSkipped(int32_t count, const char* what)
{
    if (count == 0) return;
    msgLog.appendWarningTag().appendNarrowText(
        (std::to_string(count) + " " + what + " not written to the XT file").c_str());
    msgLog.endLine();
}

} // namespace

double xtUnitFactor(const SpTdbMODEL* model)
{
    const SpTlengthUNITS metres(SpTlengthUNITS::Meters);
    return unitsConversionFactor(metres, model ? model->units : SpTlengthUNITS());
}

bool xtNeedsScale(double factor) { return factor < 0.99 || factor > 1.1; }

int32_t collectXtBodies(SpTxtFILEcontext& context, SpTdbBODY* const* bodies, int32_t count,
                        const SpTviewMATRIX* matrix)
{
    XtNodeBuilder builder(context, toleranceSettings);
    context.placeNode(nullptr, 0);
    // The model's layers numbered as levels for the layer attributes, for as long as the context lives.
    if (SpTdbMODEL* model = count > 0 ? bodies[0]->ownerModel : nullptr; model && model->hasLayers())
        context.levelTable = std::make_unique<SpTigesLEVELtable>(model->getLayers());
    if (count == 1) {
        // Slot 1 waits for the body while its nodes take the slots after it.
        context.placeNode(nullptr, xtSinglePartIndex);
        auto* body = modelBodyToXt(*bodies[0], builder, matrix, nullptr, nullptr);
        context.placeNode(body, xtSinglePartIndex);
        return 1;
    }
    auto* list = new SpTxtOUT<SpTxtPTRlstBLOCK>();
    context.placeNode(list, xtSinglePartIndex);
    for (int32_t i = 0; i < count; ++i) context.placeNode(nullptr, xtSinglePartIndex + 1 + i);
    for (int32_t i = 0; i < count; ++i) {
        auto* body = modelBodyToXt(*bodies[i], builder, matrix, nullptr, nullptr);
        context.placeNode(body, xtSinglePartIndex + 1 + i);
        SpTxtPTR entry;
        entry.setNode(body);
        list->entries.append(entry);
    }
    return count;
}

void writeXtHeader(std::ostream& out, const char16_t* path, int32_t version)
{
    const SchemaVersion& schema = schemaVersions[std::clamp(version, 11, 15) - 11];
    const std::string file = fileNameOf(path);
    const size_t dot = file.find_last_of('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
    HeaderLines h(out);
    h.item("**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz**************************");
    h.item("**PARASOLID !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~0123456789**************************");
    for (const char* item : {"**PART1;", "MC=unknown;", "MC_MODEL=unknown;", "MC_ID=unknown;", "OS=unknown;",
                             "OS_RELEASE=unknown;", "FRU=unknown;"})
        h.item(item);
    h.item("APPL=" + narrowOrUnknown(defaultApplicationName()) + ";");
    h.item("SITE= unknown;");
    h.item("USER=" + narrowOrUnknown(defaultAuthor()) + ";");
    h.endLine();
    h.item("Format=text;");
    h.item("GUISE=transmit;");
    h.item("KEY=" + base + ";");
    h.item("FILE=" + base + "." + extension + ";");
    h.item("DATE=" + dateText() + ";");
    h.endLine();
    h.item("**PART2;");
    h.item(std::string("SCH=") + schema.key + ";");
    h.item("USFLD_SIZE=0;");
    h.endLine();
    h.item("**PART3;");
    h.endLine();
    h.item("**END_OF_HEADER*****************************************************************");
    h.endLine();
}

bool writeXtTransmitFile(SpTxtFILEcontext& context, std::ostream& out, const char16_t* path, int32_t version)
{
    const SchemaVersion& schema = schemaVersions[std::clamp(version, 11, 15) - 11];
    msgLog.appendInfoTag().appendText(formatMessage(msgWritingFile, path));
    msgLog.endLine();
    writeXtHeader(out, path, version);
    SpTxtLN w(nullptr, &out);
    // "T", the length of the text from the colon to the modeller version, the key's length
    // glued to the version, the key.
    const std::string t51 = std::string("T51 : TRANSMIT FILE created by modeller version ") + schema.modeller + "17 " +
                            schema.key;
    w.writeText(t51.c_str());
    w.writeText("0 ");
    for (int32_t i = 0; i < context.nodeTable.count; ++i) {
        SpTxtENTITY* node = context.nodeTable[i];
        if (!node) continue;
        writeRecordInt(w, node->typeCode);
        if (const int32_t n = node->variableCount(); n >= 0) writeRecordInt(w, n);
        writeRecordInt(w, node->nodeIndex);
        node->writeFields(w);
    }
    w.writeTerminator();
    return bool(out);
}

bool writeXtModel(SpTdbMODEL* model, const char16_t* pathWithoutExtension, bool summary)
{
    std::vector<SpTdbBODY*> bodies;
    int32_t meshes = 0, loose = 0, assemblies = 0;
    for (int32_t i = 0; model && i < model->entities.count; ++i) {
        SpTdbTOPent* entity = model->entities.items[i];
        if (!entity) continue;
        switch (entity->type) {
        case kTypeBody: bodies.push_back(static_cast<SpTdbBODY*>(entity)); break;
        case kTypePolygon: ++meshes; break;
        case kTypeCurve:
        case kTypeCompCrv:
        case kTypeSurface: ++loose; break;
        case kTypeAssembly: ++assemblies; break;
        default: break;
        }
    }
    warnSkipped(meshes, "polygon meshes");
    warnSkipped(loose, "curves and surfaces");
    warnSkipped(assemblies, "assembly instances");
    if (bodies.empty()) {
        if (summary) logSummary(0, 0);
        return true;
    }
    const int32_t version = std::clamp(translatorOptions.xtWriteVersion, 11, 15);
    const SpTwstr path(std::u16string(pathWithoutExtension) + u".x_t");
    qvxos::SafeFileWriter file(filePathBytes(path.text()));
    if (!file.open()) {
        msgLog.appendErrorTag().appendText(formatMessage(msgFailOpenOutput, path.text()));
        msgLog.endLine();
        return false;
    }
    const double factor = xtUnitFactor(model);
    SpTrefHOLDER<SpTviewMATRIX> scale;
    if (xtNeedsScale(factor)) scale.reset(new SpTviewMATRIX(factor, factor, factor));
    int32_t faces = 0;
    for (SpTdbBODY* body : bodies) faces += body->countFaces();
    if (progressMeter.isActive()) progressMeter.setStageTotal(faces);
    bool ok = false;
    {
        SpTxtFILEcontext context;
        context.nodeTable.growStep = 1000;
        collectXtBodies(context, bodies.data(), int32_t(bodies.size()), scale.get());
        ok = writeXtTransmitFile(context, file.stream(), path.text(), version) && file.commit();
    }
    if (!ok) {
        msgLog.appendErrorTag().appendStringId(msgFailWrite);
        msgLog.endLine();
        return false;
    }
    msgLog.appendInfoTag().appendStringId(msgDoneWriting);
    msgLog.endLine();
    if (summary) logSummary(int32_t(bodies.size()), 0);
    return true;
}
