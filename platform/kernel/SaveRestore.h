// Save and restore primitives that entity types use in save_common and restore_common. They write
// to and read from the record being saved or restored, in SAT text or SAB binary alike; outside a
// save or restore they raise a kernel error. A damaged or unexpected field raises a kernel error
// that fails the restore with a message naming the record.
#pragma once
#include "platform/kernel/ENTITY.h"

#include <cstdint>
#include <string>
#include <string_view>

// Writing. write_id_level writes the record's type: the full name of the registered type whose
// own name is given at that derivation level.
void save_begin();
void save_end();
void write_id_level(const char* name, int level);
void write_int(int value);
void write_long(long value);
void write_real(double value);
// A logical written as one of two words in text, as a true/false tag in binary.
void write_logical(logical value, const char* false_word, const char* true_word);
// An enumeration: the word in text, the number in binary.
void write_enum(int value, const char* const* words, int count);
void write_string(const char* text);
void write_string(std::string_view text);
void write_position(const SPAposition& p);
void write_vector(const SPAvector& v);
void write_unit_vector(const SPAunit_vector& v);
void write_ptr(const ENTITY* entity);
void write_transf(const SPAtransf& t);
// The two ends of an interval, each "I" (unbounded) or "F" and its value.
void write_interval(const SPAinterval& i);

// Reading.
int read_int();
long read_long();
double read_real();
logical read_logical(const char* false_word, const char* true_word);
int read_enum(const char* const* words, int count);
std::string read_string();
// Copies at most size - 1 bytes of the string into buffer and terminates it; returns the length
// stored in the file.
int read_string(char* buffer, int size);
SPAposition read_position();
SPAvector read_vector();
SPAunit_vector read_unit_vector();
// The save index of the entity pointed at, in the form fix_pointers turns into the entity.
ENTITY* read_ptr();
SPAtransf read_transf();
SPAinterval read_interval();

// What comes next in the record being restored.
enum class TokenKind : unsigned char {
    End,        // the record's end
    EndOfData,  // the end of the input
    Int,
    Real,
    Pointer,
    Word,       // a bare word of text files
    String,     // a counted string
    True,       // binary logical tags
    False,
    Open,       // subtype start
    Close,      // subtype end
    Position,   // binary three-double tags
    Vector,
    Enum,       // binary enumeration number
    Real17,     // binary double of a second tag
    Literal,    // binary string of a four-byte length
};
TokenKind peek_token();
// Skips integers that a newer file version added before a pointer field.
void skip_extra_ints();

// The version of the file being restored or saved (major x 100 + minor), and whether it is SAB.
int save_restore_version();
logical save_restore_binary();
// File versions where fields appear.
constexpr int EDGE_PARAMS_VERSION = 500;   // edge parameters and convexity
constexpr int ENTITY_EXTRAS_VERSION = 700; // record history number, pattern link, counted strings
