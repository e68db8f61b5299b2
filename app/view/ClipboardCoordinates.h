// Two or three coordinates read out of any text pasted from the clipboard, for the "Paste from
// Clipboard" buttons of the point and direction entry dialogs.
#pragma once

// Stands for "no z in the text": callers keep their own z then.
constexpr double kNoCoordinate = 1.7976931348623157e308;

// The user's decimal separator, from the user's locale settings (never the process locale,
// which the toolkit sets at start-up).
char userDecimalSeparator();

// x, y and z out of the text: three neighbouring numbers, else two (z = kNoCoordinate), else
// the first two or three numbers before the last word. Numbers are runs of digits, signs,
// exponent letters and the decimal separator; "." in them counts as that separator; commas
// (blanks when the separator is a comma), brackets and white space part them; a bracketed
// run of digits such as "[3]" is an index, not a number. False for text over 1,024 characters
// or without two numbers; out may then hold part of a result.
bool parseCoordinateText(const char* text, double out[3], char decimalSeparator);
bool parseCoordinateText(const char* text, double out[3]);

// Parses the clipboard's text with the user's separator and empties the clipboard, whether the
// text held coordinates or not. False when the clipboard holds no text or cannot be opened.
bool pasteCoordinates(double out[3]);
