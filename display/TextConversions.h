// The 8-bit forms IGES note texts are carried in: narrow bytes, byte pairs and JIS X 0208
// codes in hexadecimal (through code page 932), and the placement of a text line by a matrix.
#pragma once
#include "foundation/SpTstr.h"

class SpTtextSTRING;
class SpTviewMATRIX;

// Characters 32 to 125 as themselves, every other one as a blank.
SpTstr encodeNarrowText(const SpTwstr& text);
// One character per byte, the byte taken as a signed value.
SpTwstr widenNarrowText(const SpTstr& bytes);
// Two bytes per character: 33-126 blank + character, 161-254 full stop + (character - 128),
// 255 full stop + blank, anything else two blanks.
SpTstr encodePairText(const SpTwstr& text);
// Whole pairs only: a blank first byte gives the second byte, a blank second byte 255, else
// the second byte + 128.
SpTwstr decodePairText(const SpTstr& bytes);
// Four upper-case hexadecimal digits per character: its JIS X 0208 code.
SpTstr encodeJisHexText(const SpTwstr& text);
// Whole groups of four digits; a group with a digit that is not hexadecimal gives the
// ideographic space, a code page 932 has no character for a blank.
SpTwstr decodeJisHexText(const SpTstr& bytes);

// The Shift_JIS pair of the full-width form of a printable ASCII character; any other
// character gives the ideographic space 81 40.
void toFullWidthShiftJis(char16_t c, unsigned char* pair);
// False when one of the four characters is not a hexadecimal digit.
bool jisHexToShiftJis(const char* digits, unsigned char* pair);
// Four upper-case digits, no terminator.
void shiftJisToJisHex(const unsigned char* pair, char* digits);

// The line's origin and axes become those of its frame mapped by the matrix (axes keep any
// scaling of it); sizes stay.
void transformTextPlacement(SpTtextSTRING& line, const SpTviewMATRIX& matrix);
