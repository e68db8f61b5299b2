// Reading a STEP file: sizing the instance table before the parse, the sending system of the
// HEADER, and readStepFile, which parses the file and hands it to the conversion.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "foundation/SpTgenLIST.h"

class SpTdbMODEL;
class SpTdbTOPent;
class SpTstepREADctx;

// Receives the requested and the final name of each renamed entity.
using SpTstepSOURCErecorder = std::function<void(const char16_t* requested, const char16_t* final)>;
// Turns the parsed instances into model entities; null until a conversion is installed, and a
// read then ends after the links.
using SpTstepCONVERTfn = SpTrefLIST<SpTdbTOPent>* (*)(SpTdbMODEL* model, SpTstepREADctx& context,
                                                      const SpTstepSOURCErecorder* recorder);
extern SpTstepCONVERTfn stepConversionHook;

// Parses the file (and converts it when a conversion is installed). True when the file opened,
// the name table loaded and the parse was not abandoned; results stays null on failure. The
// third flag is always false.
bool readStepFile(SpTdbMODEL* model, const char16_t* path, const void* unused, SpTrefLIST<SpTdbTOPent>*& results,
                  bool& ownFile, bool& thirdFlag, const SpTstepSOURCErecorder* recorder);

// The expected number of instances (at least 512; -1 when the file cannot be opened); sets the
// parse stage's total to the file size.
int32_t estimateInstanceCount(const char16_t* path);
// The estimate from the file size and the file's last bytes.
int32_t estimateInstanceCountFromTail(std::string_view tail, int64_t fileSize);

// The sending-system code and flag that a FILE_NAME's preprocessor version and originating
// system give (null texts match nothing); code 0 and a clear flag when no rule matches.
void detectStepSendingSystem(const char* preprocessorVersion, const char* originatingSystem, int32_t& code,
                             bool& flag);
