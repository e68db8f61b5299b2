// The assembly index line (SpTasmLINE): the key lines of the .saa/.igsa/.stpa index files read
// into records and written from instances, and the record one reading gives (AsmRecord).
#pragma once
#include "foundation/SpTstr.h"
#include "foundation/SpTtextLINE.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class SpTcolor;
class SpTlayer;
class SpTviewMATRIX;
class SpTdbINSTgroup;

// Definitions by name, matched exactly (case included); entering a name again points it at the
// newer definition.
class AsmNameTable {
public:
    // Looked up without making a string of the name: each member record asks once.
    SpTdbINSTgroup* find(std::u16string_view name) const;
    void enter(const char16_t* name, SpTdbINSTgroup* definition);

private:
    struct ViewHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    std::unordered_map<std::u16string, SpTdbINSTgroup*, ViewHash, std::equal_to<>> entries;
};

// Messages of the index reader.
constexpr int32_t msgAsmSyntaxError = 62539;
constexpr int32_t msgAsmMissing = 62538;
constexpr int32_t msgAsmWrongRecordType = 62587;
constexpr int32_t msgAsmIllegalName = 62588;

// A sub-assembly name's base name and extension, as splitPath cuts them (the base after the last
// '/' or '\\', the extension after the last period), as views into the name.
struct AsmNameParts {
    std::u16string_view base;
    std::u16string_view extension;
};
AsmNameParts splitIndexName(const char16_t* name);

// One record as read; every field is reset before the next record.
struct AsmRecord {
    AsmRecord();
    ~AsmRecord();
    AsmRecord(const AsmRecord&) = delete;
    AsmRecord& operator=(const AsmRecord&) = delete;

    // Every field as a fresh record has it; the names keep their buffers for the next record.
    void reset();

    int32_t type = 0;
    SpTwstr instanceName;
    SpTwstr subAssemblyName;
    // From the colour table; null when the record has none.
    SpTcolor* color = nullptr;
    // In file order.
    std::vector<SpTwstr> layerNames;
    // Made as the identity by the first "Matrix" or "Position"; the instance built from the
    // record takes it over.
    std::unique_ptr<SpTviewMATRIX> transform;
    bool end = false;
    // The sub-assembly name cut into base name and extension, set when the record is complete.
    AsmNameParts nameParts;
};

class SpTasmLINE : public SpTwcharLINE {
public:
    // Key codes of readKey.
    enum Key : int32_t {
        keyType = 0,
        keyInstanceName,
        keySubAssemblyName,
        keyColor,
        keyLayer,
        keyMatrix,
        keyPosition,
        keyEnd,
        keyNone = -1,
    };
    // A line holds at most this many bytes; a longer one is cut (the next byte is lost).
    static constexpr int32_t maxLineBytes = 2047;

    SpTasmLINE(std::istream* in, std::ostream* out);
    ~SpTasmLINE() override;

    // A line of at most 2,047 bytes, ended by LF, CR LF or CR alone; a line whose first byte is '#'
    // leaves the line and the cursor as they were, so that the blank skipping reads on.
    void readLine() override;
    // With the line's text and column, which the reader keeps as the file's bytes until a report
    // shows them.
    void reportError(const char16_t* message) override;
    // The line in UTF-8 and a line end (an empty one too).
    void flushLine() override;
    // Index lines are never wrapped.
    int32_t remainingWidth() override;

    // The key of the next key line, the cursor left after its "="; keyNone for an unknown key, a
    // line without "=" or the end of input.
    int32_t readKey();
    // A complete record that ends with a valid "End"; false at the end of input (atEnd set) or
    // after an error, which is reported.
    bool readRecord(AsmRecord& record);
    // n reals of a "{...}" list (blanks and lines skipped to the "{", numbers separated by ",").
    bool readNumberList(double* out, int32_t n);
    // A real as the wide line's readReal takes it (blanks and lines skipped, then the characters
    // of a number), read from the line's bytes; the characters taken.
    int32_t readReal(double& out);

    // Writing; each ends its line.
    void writeType(int32_t type);
    // An empty name or one with a line end would break the file: the writer puts "unnamed" for
    // an empty name and a blank for each CR or LF.
    void writeInstanceName(const char16_t* name);
    void writeSubAssemblyName(const char16_t* name);
    void writeColor(const SpTcolor& color);
    void writeLayer(const SpTlayer& layer);
    void writeTransform(const SpTviewMATRIX& matrix);
    void writeEnd(bool last);

    // Text put before every part file name: the index path without its extension and "_".
    SpTwstr partPathPrefix;
    // Definitions by name (the reader's; null until a reader makes one).
    std::unique_ptr<AsmNameTable> names;

private:
    // The line as the file's bytes (UTF-8, zero-terminated, its CR LF gone) and the reading place
    // in it: index lines are ASCII nearly always, and only the names kept are ever widened. The
    // line lies in the input block, in the spill buffer (a line across blocks) or, when a comment
    // line comes while the block or the spill is refilled, in the held copy.
    const char* line8 = "";
    const char* at = line8;
    std::vector<char> spill;
    std::string held;
    // The wide line that reports show (made only for them).
    std::u16string wideLine;
    // Input taken from the stream a block at a time: an index of many members is mostly short
    // key lines, on which the stream's per-character calls cost more than the reading.
    std::vector<char> inBuffer;
    size_t inAt = 0;
    size_t inEnd = 0;
    // False (eofbit set on the stream) once the stream has nothing more.
    bool fillInput();
    // The n bytes of one line become the line (bytes[n] is overwritten with its end); ending: the
    // byte after them (a line end, the byte lost after a cut line, or the end of input).
    void takeLine(char* bytes, int32_t n, int ending);
    // A line feed right after the CR that ended a line belongs to that line end.
    void skipFeedAfterReturn();
    // The line survives a refill of the block or the spill buffer.
    void holdLine();
    // At the end of input the line is empty.
    void endInput();
    // The wide line and cursor of the line and reading place, for a report.
    void showLine();
    void reportParse(int32_t message, const char16_t* suffix = nullptr);
    // Past the blanks before a key or value, reading on over line ends as the blank skipping does.
    void skipToText();
    void writeKeyText(const char* key, const char16_t* text);
    void writeList(const char* key, const double* values, int32_t n);
    // The text value after "=": the rest of the line without trailing blanks; false when empty.
    bool readTextValue(SpTwstr& out);
    // A non-negative integer value; false when none or negative.
    bool readCount(int32_t& out);
    // A real of a list, as readReal reads it (plain decimals taken here, anything else by readReal).
    int32_t readListReal(double& out);
    bool readRecordField(int32_t key, AsmRecord& record, bool& failed);
};

// The text an index writer puts for a name: never empty, no line end in it.
SpTwstr safeIndexName(const char16_t* name);
