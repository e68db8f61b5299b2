// The line reader and writer of exchange files: keywords, instance numbers and parameter values
// read from a stream with comments, cut lines and numbers broken across lines handled, and the
// primitives that write records in lines of at most 79 characters.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>
#include <vector>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtextLINE.h"

class SpTstepREADctx;
class SpTstepITEM;
class SpTstepITEMlst;
class SpTstepSELECTtype;
class SpTstepGENent;
class SpTstepCMPLXent;
class SpTstepNAMEtable;

// Ends the reading of a file (more errors than the limit, a matrix that cannot be read on).
class SpTstepIOthrow {};

// The reference read for '$'; it and 0 name no instance.
constexpr int32_t stepUnsetRef = std::numeric_limits<int32_t>::min();
inline bool namesInstance(int32_t ref)
{
    return ref != 0 && ref != stepUnsetRef;
}

constexpr int32_t msgStepMissing = 62538;
constexpr int32_t msgStepSyntaxError = 62539;
constexpr int32_t msgStepMissingEither = 62540;
constexpr int32_t msgStepShortList = 62541;
constexpr int32_t msgStepMissesHash = 63050;
constexpr int32_t msgStepInvalidValue = 62589;

class SpTstepLN : public SpTbasicLINE {
public:
    static constexpr int32_t stackLevels = 8;
    // Lists and typed values nested together: bounds the recursion of the value readers.
    static constexpr int32_t nestingLimit = 64;
    static constexpr int32_t maxLine = lineSize - 1;

    SpTstepLN(std::istream* in, std::ostream* out, SpTstepREADctx* ctx);
    ~SpTstepLN() override = default;

    // ---- Reading ----
    void readLine() override;
    bool countError() override;
    static bool skipBlanksAndComments(SpTbasicLINE& line);
    static bool isDelimiter(const SpTbasicLINE& line, char c);
    // Most calls stand on a value's first character: those return without the call.
    bool skipBlanksAndComments()
    {
        if (!inComment && static_cast<unsigned char>(*cursor) > ' ' && *cursor != '/')
            return false;
        return skipBlanksAndComments(*this);
    }

    void skipPast(char c);
    void skipPastComma() { skipPast(','); }
    void skipPastSemicolon() { skipPast(';'); }
    // The instance references up to the record's end, which stays unread.
    void collectRefsToSemicolon(std::vector<int32_t>& out);
    bool expectOpen();
    bool expectClose();
    void expectStringStart();
    void skipRecord();

    // Each returns the characters read; an integer beyond 32 bits is reported and read as 0.
    int32_t readInt(int32_t& out);
    int32_t readReal(double& out);
    int32_t readWord(SpTstr& out);

    void readRef(int32_t& out);
    void readRefList(SpTbasicARRAY<int32_t>& out);
    void readRefMatrix(SpTbasicARRAY<int32_t>& out, int32_t& rows, int32_t& columns);
    void readIntList(SpTbasicARRAY<int32_t>& out);
    void readRealList(SpTbasicARRAY<double>& out);
    void readRealMatrix(SpTbasicARRAY<double>& out, int32_t& rows, int32_t& columns);
    bool readCoordinates(double& x, double& y, double& z);
    void readString(SpTstr& inout);
    void readOptionalString(SpTstr& inout);
    void skipString();
    void readStringList(SpTbasicARRAY<SpTstr>& out);
    void readLogical(int32_t& out);
    SpTstepITEM* readItem();
    void readItemList(SpTstepITEMlst& list);
    void readTypedValue(SpTstepSELECTtype& value);
    void readGenericParameters(SpTstepGENent& entity);
    void readComplexParts(SpTstepCMPLXent& entity);
    void readInstanceHeader(int32_t& number);

    // Whether a value of the record read since the last call was nested too deeply to be read;
    // the record is then to be dropped. Clears the mark.
    bool takeRecordFailure();

    // ---- Writing ----
    void writeRefNumber(int32_t number);
    void writeRef(int32_t ref) { writeRefNumber(ref); }
    void writeRefList(const SpTbasicARRAY<int32_t>& refs);
    void writeRefMatrix(const SpTbasicARRAY<int32_t>& refs, int32_t rows, int32_t columns);
    void writeRealList(const double* values, int32_t count);
    void writeRealArray(const SpTbasicARRAY<double>& values);
    void writeRealMatrix(const double* values, int32_t rows, int32_t rowLength);
    void writeIntList(const SpTbasicARRAY<int32_t>& values);
    void writeStringList(const SpTbasicARRAY<SpTstr>& strings);
    void writeString(const SpTstr& text);
    void writeLogical(int32_t value);
    void writeItem(const SpTstepITEM* item);
    void writeItemList(const SpTbasicARRAY<SpTstepITEM*>& items);
    void writeWholeLine(const char* line);
    // The keyword of a type code from the name table; null when there is none.
    const char* keywordOf(int32_t code) const;

    SpTstr scratch;
    SpTstepREADctx* context;
    bool inComment = false;
    int32_t refDepth = -1;
    SpTbasicARRAY<int32_t> refStack[stackLevels];
    bool carry = false;
    int32_t realDepth = -1;
    SpTbasicARRAY<double> realStack[stackLevels];
    char carryText[lineSize] = {};
    int32_t carryLength = 0;
    const SpTstepNAMEtable* nameTable = nullptr;

private:
    class Level;
    friend class Level;

    void stepOver();
    bool stepOverLineEndOrComment();
    bool expectChar(char c, const char16_t* missing);
    void reportMissing(const char16_t* what);
    void warnMissing(const char16_t* what);
    void reportSyntaxError();
    // Whether a list may open at the cursor; when it may not (too deeply nested) the list is
    // skipped, "Syntax error" reported and the record marked.
    bool enterList(bool reals);
    void leaveList(bool reals);
    bool isListEnd() const { return *cursor == ')' || *cursor == ';' || atEnd; }
    // Between list elements: blanks, then past the next ',' unless the list ends here.
    void nextElement();
    // ')' consumed, or missing ')' reported.
    void closeList();
    void skipCommaIfAny();
    template <class T>
    void readNumberList(SpTbasicARRAY<T>& out);
    int32_t rejoin(int32_t (SpTstepLN::*scan)(void*), void* out);
    int32_t scanInt(void* out);
    int32_t scanReal(void* out);
    int32_t scanWord(void* out);
    // Scans a string from its opening apostrophe; keeps the text (still doubled) when out is set.
    void scanString(std::string* out);
    void readValues(SpTbasicARRAY<SpTstepITEM*>& out);
    void reportTooLarge();
    void writeCommaIf(bool& first);
    void writeChars(const char* text, int32_t n);
    void noteRowLength(int32_t rows, int32_t& columns, int32_t length);
    bool takeRaggedRows(int32_t& rows, int32_t& columns);

    char* tokenStart = nullptr;
    int32_t nesting = 0;
    bool recordFailed = false;
    // A row of the matrix being read differs in length from the first.
    bool raggedRows = false;
    bool intTooLarge = false;
};
