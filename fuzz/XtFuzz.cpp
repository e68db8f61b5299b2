// libFuzzer entry for the XT readers: the bytes as a text and as a binary transmit file, each
// read through its header, the embedded definitions and the node loop into a scratch context,
// converted into a scratch model when the read succeeds, and its summary written; the schema
// library is made afresh from its bytes for every input, as reads change it.
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/SpTdbMODEL.h"
#include "xt/SpTpsLIBRARY.h"
#include "xt/SpTxtBINln.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"
#include "xt/XtModelConversion.h"
#include "xt/XtReadFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "foundation/FilePaths.h"

namespace {

const std::vector<uint8_t>& libraryBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(programFilePath("sormel"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

void readAs(const uint8_t* data, size_t size, bool binary)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        fmemopen(const_cast<uint8_t*>(data), size, "rb"), &std::fclose);
    xtSchemaLibrary = parseSchemaLibrary(libraryBytes());
    if (!file || !xtSchemaLibrary) return;
    std::unique_ptr<SpTxtLN> reader = binary ? std::make_unique<SpTxtBINln>(file.get())
                                             : std::make_unique<SpTxtLN>(file.get());
    SpTxtFILEcontext context;
    context.mode = binary ? 1 : 0;
    context.limitIndicesToFile(int64_t(size));
    try {
        int32_t userFieldSize = 0;
        if (reader->readHeader(*xtSchemaLibrary, context.schema, userFieldSize) && context.schema)
            readXtNodes(context, *reader, userFieldSize);
    } catch (const SpTxtIOthrow&) {
        context.failed = true;
    }
    if (!context.failed && context.schema) {
        installAlgorithmHooks();
        SpTdbMODEL model;
        SpTgenLIST<SpTdbTOPent*> made;
        convertXtModel(&model, context, nullptr, made);
    }
    SpTmsgLOG summary(nullptr);
    context.writeSummary(summary);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    readAs(data, size, false);
    readAs(data, size, true);
    msgLog = saved;
    return 0;
}
