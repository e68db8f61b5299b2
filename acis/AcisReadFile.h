// Reading a SAT or SAB part file, or an ACIS assembly file, into the model: the file opened as
// text or binary by its extension, restored and converted.
#pragma once
#include "acis/AcisAttributes.h"
#include "foundation/SpTgenLIST.h"

class SpTdbMODEL;
class SpTdbTOPent;

// extension: the file's extension with or without its dot ("sab" and "asab" in any case open the
// file as binary). made: null, then the new top-level entities when the file was restored (the
// caller adds them to the model's import and frees the list). True when the file was opened and
// restored, even when nothing converted. The assembly forms (".asat", ".asab") give one
// instance per model the file lists.
bool readAcisFile(SpTdbMODEL* model, const char16_t* path, const char16_t* extension,
                  SpTgenLIST<SpTdbTOPent*>*& made, bool& flag1, bool& flag2, const SpTacisSOURCErecorder* recorder);
