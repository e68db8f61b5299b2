// The record being read or written, as the save and restore primitives see it. Kernel internals.
#pragma once
#include "platform/kernel/AcisTokens.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kernel_detail {

struct RestoreContext {
    // Subtypes written in full are numbered from 0 in file order; a later "{ ref n }" stands for
    // the one of that number. Kept by where each starts, so a record read again after a rewind
    // gets the same numbers; and what each was read as, to be read again so for a reference.
    struct Subtypes {
        std::vector<std::size_t> starts;
        std::vector<std::uint8_t> kinds;
        // Bytes of earlier subtypes copied in place of references in kept tokens, and the copies
        // under way (one may hold others).
        std::size_t copiedBytes = 0;
        int copying = 0;
        // Surfaces being read inside others' stored data, one inside the other.
        int storedDepth = 0;
    };
    TokenReader* reader = nullptr;
    int version = 0;
    bool binary = false;
    Token peeked;
    bool hasPeek = false;
    Subtypes subtypes;

    static RestoreContext& current();
    TokenKind peek();
    Token take();
    void rewindTo(std::size_t offset);
    // Where the next token starts.
    std::size_t offset();
    [[noreturn]] void expected(const char* what, const Token& found);
};

struct SaveContext {
    TokenWriter* writer = nullptr;
    int version = 0;
    // Entities of this save carry this walk mark and their record number in saveIndex_.
    std::uint32_t mark = 0;
    // Edges at each written vertex (binary files hold the count).
    std::unordered_map<const ENTITY*, int> vertexEdges;

    static SaveContext& current();
};

RestoreContext*& restore_context();
SaveContext*& save_context();

// The link newer file versions put after the record header of topology and geometry.
void restore_pattern_link();
void save_pattern_link();
// Numbers that follow before the next token of another kind (the record is not consumed).
int count_numbers_ahead();
// The rest of the record, kept as opaque tokens; started inside that many subtypes, the tokens up
// to and with the end of the outermost one. A reference to an earlier subtype is kept as a copy of
// that subtype: the numbers of a file we write need not be those of the file read.
void read_raw_rest(EntityExtra& extra, int depth = 0);
// Tokens kept as read up to, not with, the first one at the level they start on for which stop
// answers true, or the end of the subtype they lie in.
void read_raw_until(EntityExtra& extra, bool (*stop)());
// The number of the subtype written in full from that byte on (its start; SIZE_MAX for none).
std::size_t note_subtype(std::size_t start);
// True when the next tokens are "ref n" (after a subtype start).
bool next_is_subtype_reference();
// What a subtype was read as: a reference stands only for one of the kind its record reads.
enum class SubtypeKind : std::uint8_t { Other, Surface, Curve, ParameterCurve };
void note_subtype_kind(std::size_t number, SubtypeKind kind);
// Where subtype n starts when a reference from that byte may stand for it: one of that kind read
// before it. SIZE_MAX otherwise (a forward or out-of-range number, or another kind).
std::size_t referenced_subtype_start(std::int64_t n, std::size_t from, SubtypeKind kind);
// What a record kept whole is known to hold at its own level: its sense logical (the first one)
// before its subtype and that many interval ends right after it (each a logical, the value following a finite one).
// Logicals a binary file gave carry no words; these give them theirs in text. Other logicals (inside
// subtypes, or after the interval ends) keep "T" and "F": their layout is not known.
struct KeptRecordLayout {
    const char* senseFalse;
    const char* senseTrue;
    int intervalEnds;
    // Or, where set, the words of each logical at the run's own level in turn: false and true words
    // of each, in pairs.
    const char* const* inOrder = nullptr;
    int inOrderCount = 0;
};
void write_raw(const EntityExtra& extra, const KeptRecordLayout* layout = nullptr);

} // namespace kernel_detail
