// Reading a STEP file: the instance estimate, the sending-system rules and the read itself.
#include "step/StepReadFile.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <strings.h>

#include "foundation/FilePaths.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "foundation/StringTable.h"
#include "step/SpTstepREADctx.h"

SpTstepCONVERTfn stepConversionHook = nullptr;

namespace {

constexpr int32_t smallEstimate = 512;
constexpr int64_t scannedSize = 16000;
constexpr int64_t tailBytes = 800;
// One instance per line of about 80 bytes when the numbers say nothing better.
constexpr int64_t bytesPerLine = 80;
// "#1=A();" and a line end: no file holds more instances than its size over this, so a large
// number in a comment or a sparse numbering cannot size the table beyond the file.
constexpr int64_t smallestRecordBytes = 8;

} // namespace

int32_t estimateInstanceCountFromTail(std::string_view tail, int64_t fileSize)
{
    int64_t estimate = fileSize / bytesPerLine;
    const int64_t bound = std::max<int64_t>(smallEstimate, fileSize / smallestRecordBytes);
    int64_t largest = 0;
    for (size_t i = 0; i < tail.size(); ++i) {
        if (tail[i] != '#') continue;
        int64_t n = 0;
        for (size_t j = i + 1; j < tail.size() && tail[j] >= '0' && tail[j] <= '9'; ++j)
            n = std::min<int64_t>(n * 10 + (tail[j] - '0'), bound);
        largest = std::max(largest, n);
    }
    if (largest * 10 > estimate) estimate = largest;
    return static_cast<int32_t>(std::clamp<int64_t>(estimate, smallEstimate, bound));
}

int32_t estimateInstanceCount(const char16_t* path)
{
    const int64_t size = getFileSize(path);
    if (size <= 0) {
        progressMeter.setStageTotal(1);
        return smallEstimate;
    }
    progressMeter.setStageTotal(size);
    if (size < scannedSize) return smallEstimate;
    std::ifstream in(filePathBytes(path), std::ios::binary);
    if (!in) return -1;
    if (!in.seekg(-tailBytes, std::ios::end))
        return static_cast<int32_t>(std::clamp<int64_t>(size / bytesPerLine, smallEstimate, INT32_MAX));
    std::string tail(size_t(tailBytes), '\0');
    in.read(tail.data(), tailBytes);
    tail.resize(size_t(in.gcount()));
    return estimateInstanceCountFromTail(tail, size);
}

namespace {

struct SenderRule {
    bool fromOriginatingSystem;
    const char* prefix;
    // Compared over this many characters; beyond the prefix's own length the text must end.
    size_t length;
    int32_t code;
    bool flag;
};

// The first matching rule decides; "THINKDESGIN" is spelled as the sending system writes it.
constexpr SenderRule senderRules[] = {
    {false, "CATIA Version 5", 15, 3, true},
    {false, "CATIA.STEP INTERFACE", 20, 2, true},
    {false, "SolidDesigner", 13, 12, true},
    {false, "Autodesk Inventor", 17, 5, true},
    {false, "SwSTEP", 6, 7, true},
    {true, "THINKDESGIN", 11, 5, true},
    {false, "EAI STEP", 8, 1, false},
    {false, "PRO/ENGINEER BY PARAMETRIC TECHNOLOGY", 37, 6, true},
    {true, "UGS - NX", 8, 4, false},
    {true, "EUCLID", 8, 8, false},
    {false, "Schott Systeme", 14, 15, false},
};

} // namespace

void detectStepSendingSystem(const char* preprocessorVersion, const char* originatingSystem, int32_t& code,
                             bool& flag)
{
    code = 0;
    flag = false;
    for (const SenderRule& r : senderRules) {
        const char* text = r.fromOriginatingSystem ? originatingSystem : preprocessorVersion;
        if (!text || strncasecmp(text, r.prefix, r.length) != 0) continue;
        code = r.code;
        flag = r.flag;
        return;
    }
}

bool readStepFile(SpTdbMODEL* model, const char16_t* path, const void*, SpTrefLIST<SpTdbTOPent>*& results,
                  bool& ownFile, bool& thirdFlag, const SpTstepSOURCErecorder* recorder)
{
    thirdFlag = false;
    results = nullptr;
    const char16_t* name = path ? path : u"";
    const int32_t estimate = estimateInstanceCount(name);
    std::ifstream input;
    if (!openInputFile(name, input)) {
        msgLog.appendErrorTag().appendText(formatMessage(62506, name)).endLine();
        progressMeter.endStage();
        progressMeter.endStage();
        return false;
    }
    auto context = std::make_unique<SpTstepREADctx>(estimate);
    context->readStream(input, name);
    progressMeter.endStage();
    ownFile = context->ownFile;
    if (!context->failed && stepConversionHook)
        results = stepConversionHook(model, *context, recorder);
    progressMeter.endStage();
    return !context->failed;
}
