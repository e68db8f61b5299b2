// The read entry of SAT and SAB part files.
#include "acis/AcisReadFile.h"

#include "acis/AcisAssemblyRead.h"
#include "acis/AcisBodyImport.h"
#include "acis/SpTacisLIST.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTstr.h"
#include "foundation/StringTable.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

constexpr int32_t msgFailOpenInput = 62506;
constexpr int32_t msgFailRead = 62584;
constexpr int32_t msgTopAssemblies = 62542;
constexpr int32_t msgObjects = 62544;

// Drops one leading dot and folds only A to Z, so ".SAB" gives "sab". A null extension gives an
// empty string, which opens the file as text and reads it as a part.
std::u16string lowerExtension(const char16_t* extension)
{
    std::u16string e(extension ? extension : u"");
    if (!e.empty() && e[0] == u'.') e.erase(0, 1);
    for (char16_t& c : e)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return e;
}

// A part file holds no assembly: the totals are no top assembly and the bodies converted, as the
// other readers log them.
void logTotals(const char16_t* path, int32_t bodies)
{
    const std::u16string count = SpTwstr::fromUtf8(std::to_string(bodies)).buffer;
    msgLog.appendInfoTag().appendText(formatMessage(msgTopAssemblies, u"0", path)).endLine();
    msgLog.appendInfoTag().appendText(formatMessage(msgObjects, count.c_str(), path)).endLine();
}

// One read at a time: the kernel's restore, its file header and the conversion's options are
// process-wide.
std::mutex acisReadLock;

} // namespace

bool readAcisFile(SpTdbMODEL* model, const char16_t* path, const char16_t* extension,
                  SpTgenLIST<SpTdbTOPent*>*& made, bool& flag1, bool& flag2, const SpTacisSOURCErecorder* recorder)
{
    // Cleared before the first exit, so the caller finds null when the file does not open.
    made = nullptr;
    flag1 = flag2 = false;
    const std::lock_guard<std::mutex> one(acisReadLock);
    const std::u16string ext = lowerExtension(extension);
    const bool isSab = ext == u"sab" || ext == u"asab";
    std::FILE* file = std::fopen(filePathBytes(path ? path : u"").c_str(), isSab ? "rb" : "r");
    if (!file) {
        msgLog.appendErrorTag().appendText(formatMessage(msgFailOpenInput, path ? path : u"")).endLine();
        // Two stages are open on entry. The normal path ends one after the restore and one after
        // the conversion, so this early exit has to end both.
        progressMeter.endStage();
        progressMeter.endStage();
        return false;
    }
    startAcisKernel();
    bool restored = false;
    if (ext == u"asat" || ext == u"asab") {
        // The reader lives only inside this branch, as the holder does in the other. Each is
        // therefore destroyed before finishAcisUse runs and before the file it was given is
        // closed.
        SpTacisASMreader reader(file, isSab, path);
        progressMeter.endStage();
        restored = reader.restored;
        if (restored) made = acisAssemblyToInstances(model, reader, recorder);
        else msgLog.appendErrorTag().appendStringId(msgFailRead).appendText(u" ").appendText(path).endLine();
        progressMeter.endStage();
    } else {
        SpTacisLIST holder(file, isSab, path);
        progressMeter.endStage();
        restored = holder.restored != 0;
        if (restored) made = convertAcisList(model, holder, recorder);
        progressMeter.endStage();
        // A restored file may convert to nothing; a null list is logged as 0 bodies.
        if (restored) logTotals(path, made ? made->count() : 0);
    }
    finishAcisUse();
    std::fclose(file);
    return restored;
}
