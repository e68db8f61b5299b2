// Texts of exchange files and the model's wide names: the control directives (\S\, \X\, \X2\,
// \X4\, \P?\, \X0\) decoded into UTF-16 and written back, plain or encoded as the options say.
#pragma once
#include <cstdint>

#include "foundation/SpTstr.h"

// The translator options' plain 8-bit string setting ("-write_step_utf16" clears it).
bool stepPlainTextStrings();

// Kind of the directive starting at text (which must be a backslash): 1 \S\, 2 \X\hh, 3 \X2\,
// 4 \P?\, 5 \X4\, 6 \X0\; 0 for none.
int32_t stepDirectiveKind(const char* text);
int32_t stepDirectiveKind(const char16_t* text);

// True when the text holds a directive other than the end of a run.
bool hasStepDirectives(const char* text);
// The next "\X0\" of the text, or null.
const char* findRunEnd(const char* text);

// Decodes into out (capacity in characters, terminator included); always terminated.
void decodeStepString(const char* text, char16_t* out, int32_t capacity);
// The file form of the text, without the enclosing apostrophes; empty for a null text.
void encodeStepString(SpTstr& out, const char16_t* text);
SpTstr encodedStepString(const char16_t* text);
