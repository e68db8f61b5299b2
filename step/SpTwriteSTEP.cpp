// The STEP writer object: construction over a stream, the HEADER section and end of a file, and
// the safe-write entry.
#include "step/SpTwriteSTEP.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "foundation/FileDate.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbMODEL.h"
#include "platform/os/SafeFileWrite.h"
#include "step/SpTstepHEADER.h"
#include "step/SpTstepSCHEMAtable.h"
#include "step/SpTstepTEXT.h"

namespace {

constexpr int32_t msgFailOpenOutput = 62483;
constexpr int32_t msgNoSchema = 62511;
constexpr int32_t msgWritingFile = 62512;
constexpr int32_t msgDoneWriting = 62513;
constexpr int32_t msgFailWrite = 62514;

SpTbasicARRAY<SpTstr> oneText(const char16_t* text)
{
    SpTbasicARRAY<SpTstr> list{1};
    list.append(encodedStepString(text));
    return list;
}

SpTstr formatTimeStamp(const std::tm& time)
{
    char text[30] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &time);
    return SpTstr(text);
}

} // namespace

SpTstr stepWriterVersionText()
{
    return SpTstr(fileVersionTag());
}

SpTwriteSTEP::SpTwriteSTEP(std::ostream* out, int32_t protocol, const char* schemaPath)
    : SpTstepLN(nullptr, out, nullptr), protocol(protocol)
{
    nameTableLoaded = loadNameTable(schemaPath);
}

SpTwriteSTEP::~SpTwriteSTEP() = default;

bool SpTwriteSTEP::loadNameTable(const char* schemaPath)
{
    auto table = std::make_unique<SpTstepNAMEtable>();
    const bool loaded = schemaPath ? table->loadFile(schemaPath) : table->load("stepschema");
    if (!loaded) {
        names.reset();
        nameTable = nullptr;
        return false;
    }
    names = std::move(table);
    nameTable = names.get();
    return true;
}

void SpTwriteSTEP::beginFile(SpTdbMODEL* model, const char16_t* outputPath)
{
    writeTime = fileWriteTime();
    if (model && !model->text.isEmpty()) {
        fileName = model->text;
    } else {
        const char16_t *folder = nullptr, *name = nullptr, *extension = nullptr;
        splitPath(outputPath, folder, name, extension);
        fileName = SpTwstr(name);
    }
    double surfaceSize = 0;
    const double extent = model ? model->getLargestExtents(surfaceSize) : 0.0;
    SpTtolBRACKET bracket(toleranceSettings);
    bracket.pushScale(std::max(toleranceSettings.computationalAccuracy, extent));
    lengthUncertainty = toleranceSettings.linearAccuracy();
    msgLog.appendInfoTag().appendText(formatMessage(msgWritingFile, outputPath)).endLine();
    writeHeaderSection();
}

void SpTwriteSTEP::writeHeaderSection()
{
    const SpTstr version = stepWriterVersionText();
    const auto line = [this](const std::string& text) {
        if (!text.empty())
            writeText(text.c_str());
        flushLine();
    };
    line("ISO-10303-21;");
    line("HEADER;");
    line("");
    line("/* STEP file generated using " + version.toStdString() + ".  (Jan 26, 2021) */");
    line("/* Visit https://quarvex.org for more information on Quarvex translators */");
    line("/* and viewers. */");
    line("");
    line("FILE_DESCRIPTION((''),'2;1');");

    SpTstepFILEname header;
    header.name = encodedStepString(fileName.text());
    header.timeStamp = formatTimeStamp(writeTime);
    header.author = oneText(defaultAuthor());
    header.organization = oneText(defaultOrganization());
    header.preprocessorVersion = version;
    header.originatingSystem = encodedStepString(defaultApplicationName());
    header.writeRecord(*this);

    line(protocol == stepProtocolAp214 ? "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 2 10303 214 0 1 1 1 }'));"
                                       : "FILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));");
    line("ENDSEC;");
    line("DATA;");
}

void SpTwriteSTEP::endFile()
{
    if (cursorColumn() > 0)
        flushLine();
    writeText("ENDSEC;");
    flushLine();
    writeText("END-ISO-10303-21;");
    flushLine();
    msgLog.appendInfoTag().appendStringId(msgDoneWriting).endLine();
}

bool SpTwriteSTEP::streamFailed() const
{
    return !output || output->fail();
}

bool writeStepFileSafely(const char16_t* path, int32_t protocol, const std::function<bool(SpTwriteSTEP&)>& body,
                         const char* schemaPath)
{
    qvxos::SafeFileWriter file(filePathBytes(path));
    if (!file.open()) {
        msgLog.appendErrorTag().appendText(formatMessage(msgFailOpenOutput, path)).endLine();
        return false;
    }
    bool written = false;
    {
        SpTwriteSTEP writer(&file.stream(), protocol, schemaPath);
        if (!writer.nameTableLoaded) {
            msgLog.appendErrorTag().appendStringId(msgNoSchema).endLine();
            file.discard();
            return false;
        }
        written = body(writer) && !writer.streamFailed();
    }
    // The commit's flush, sync and rename are checked too: a full disk shows only there.
    if (written && file.commit())
        return true;
    file.discard();
    msgLog.appendErrorTag().appendStringId(msgFailWrite).endLine();
    return false;
}
