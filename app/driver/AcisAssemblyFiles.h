// ACIS written as several files: an assembly as part files beside a ".saa" index of its instance
// tree, and a model's layers as one file each under a ".saa" index.
#pragma once
#include "foundation/SpTstr.h"

#include <string>
#include <unordered_set>

class SpTdbINSTgroup;
class SpTdbMODEL;
class SpTlayer;
namespace qvxos {
class SafeFileSet;
}

// The characters of the name that may stand in a file name, outer blanks dropped; "NoName" and
// the name's checksum when none is left.
std::u16string fileNameWord(const char16_t* name);
// A definition with the automatic name and one member goes by that member's name.
std::u16string fileNameWord(const SpTdbINSTgroup& definition);
std::u16string fileNameWord(const SpTlayer& layer);

// The words one write has used: a word met again (case ignored, as some file systems do) gets
// "_2", "_3", ... so that no file of the write replaces another.
class AcisFileWORDS {
public:
    std::u16string claim(const std::u16string& word);

private:
    std::unordered_set<std::u16string> taken;
};

// The model without its top-level instances at the path, one file per definition its instances
// reach beside it, and <base>.saa listing the instance tree. The files replace their targets
// together: when any fails, every old file stays. Given a set, the files join it instead and the
// caller commits it (or, after a false answer, discards it).
bool writeAcisAssemblyFiles(SpTdbMODEL* model, const char16_t* path, qvxos::SafeFileSet* set = nullptr);
// <base>.saa listing the layers, <base>_no_set.<ext> with the entities on no layer and one file
// per layer; nothing at the path itself. All files or none, as above.
bool writeAcisLayeredFiles(SpTdbMODEL* model, const char16_t* path);
