// The VDA-FS line layer: 80-column records with statement text in columns 1 to 72 and a sequence
// number in 73 to 80, comment records, reals with D exponents, the header block, recovery after
// a bad statement, and numbered output records.
#pragma once
#include "foundation/SpTtextLINE.h"

#include <cstdint>
#include <iosfwd>
#include <string>

// The input ended before the statement END, or holds a NUL byte.
class SpTvdaIOthrow {};
// A record shorter than 80 characters that is not a comment record.
class SpTvdaSHORTlineTHROW {};

class SpTvdaLN : public SpTbasicLINE {
public:
    static constexpr int32_t kRecordLength = 80;
    static constexpr int32_t kTextColumns = 72;

    explicit SpTvdaLN(std::istream* in = nullptr, std::ostream* out = nullptr);

    void readLine() override;
    void flushLine() override;
    int32_t remainingWidth() override;

    static bool isDelimiter(const SpTbasicLINE& line, char c);
    // An optional comma between values.
    void skipSeparator();
    // The characters of the number read (0 when none; out is then 0).
    int32_t readReal(double& out);
    // 0 when no integer was read or it is negative (positive: also for 0).
    int32_t readCount(int32_t& out);
    int32_t readPositiveCount(int32_t& out);
    // Skips "HEADER / n" and the n records after it; true when statements follow.
    bool skipHeader();
    // Skips records until one starts a statement ("name =").
    void skipToNextStatement();
    // The number in columns 74 to 80 of the current record.
    int32_t sequenceNumber() const;
    void writeSeparator();
    // Whether the input can still hold that many values (each takes a character at least):
    // counts read from a file allocate no more than the file could fill.
    bool canHold(int64_t values);

    bool headerMode = false;
    bool recoveryMode = false;
    int32_t outputSequence = 0;

private:
    // Moves past "HEADER" in the first few records; false when it is not there.
    bool findHeaderKeyword();
    bool readRecord(std::string& record, bool& ended);
    void discardLineEnds();
    // The whole current record, columns 73 to 80 included.
    std::string record;
    int64_t inputSize = -1;
};
