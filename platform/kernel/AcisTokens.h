// Tokens of SAT text and SAB binary files: the two readers that cut a file held in memory into
// tokens and records, and the two writers that produce them. Kernel internals; entity types go
// through the primitives of SaveRestore.h.
#pragma once
#include "platform/kernel/SaveRestore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kernel_detail {

struct Token {
    TokenKind kind = TokenKind::EndOfData;
    std::int64_t i = 0;
    double d[3] = {0, 0, 0};
    std::string_view text;  // words, strings and the text of numbers
    std::size_t start = 0;  // offset of the token in the input
};

class TokenReader {
public:
    virtual ~TokenReader() = default;
    virtual bool binary() const = 0;
    // The next token; a damaged token raises KERNEL_FILE_DAMAGED.
    virtual Token next() = 0;
    // Back to the start of a token read before.
    void rewind(std::size_t offset) { pos_ = offset; }
    std::size_t position() const { return pos_; }
    // Whether a line ends between the two offsets.
    bool lineEndBetween(std::size_t a, std::size_t b) const
    {
        for (std::size_t i = a; i < b && i < end_; ++i)
            if (data_[i] == '\n' || data_[i] == '\r') return true;
        return false;
    }
    std::size_t size() const { return end_; }
    // The type name of the next record (its parts joined by '-'), or false at an end marker.
    virtual bool beginRecord(std::string& type) = 0;
    // Text files before 7.0 write strings as a count, one blank and the bytes.
    virtual std::string_view bareCountedString(std::int64_t count) = 0;

protected:
    TokenReader(const char* data, std::size_t size) : data_(data), end_(size) {}
    const char* data_;
    std::size_t pos_ = 0;
    std::size_t end_;
};

class SatReader final : public TokenReader {
public:
    SatReader(const char* data, std::size_t size, std::size_t start) : TokenReader(data, size) { pos_ = start; }
    bool binary() const override { return false; }
    Token next() override;
    bool beginRecord(std::string& type) override;
    std::string_view bareCountedString(std::int64_t count) override;
    // Header lines: the next whitespace-separated token, or a counted string.
    void skipBlanks();
};

class SabReader final : public TokenReader {
public:
    SabReader(const char* data, std::size_t size, std::size_t start) : TokenReader(data, size) { pos_ = start; }
    bool binary() const override { return true; }
    Token next() override;
    bool beginRecord(std::string& type) override;
    std::string_view bareCountedString(std::int64_t count) override;
    std::int32_t rawInt32();

private:
    bool have(std::size_t n) const { return end_ - pos_ >= n; }
    std::string_view take(std::size_t n);
    double rawDouble();
    std::string scratch_; // a name joined from its parts
};

// True for names a record type can have: letters, digits, '_', '.', and '-' between parts.
bool isTypeName(std::string_view name);
// True for the words that end the records of a file.
bool isEndMarker(std::string_view type);

class TokenWriter {
public:
    explicit TokenWriter(std::FILE* file) : file_(file) { buf_.reserve(kFlushAt + kFlushAt / 2); }
    virtual ~TokenWriter() = default;
    virtual bool binary() const = 0;
    virtual void beginRecord(std::string_view type) = 0;
    virtual void endRecord() = 0;
    virtual void writeInt(std::int64_t v) = 0;
    virtual void writeReal(double v) = 0;
    virtual void writeReal17(double v) = 0;
    virtual void writePointer(std::int32_t index) = 0;
    virtual void writeWord(std::string_view word) = 0;
    virtual void writeString(std::string_view s) = 0;
    virtual void writeLiteral(std::string_view s) = 0;
    virtual void writeBool(bool v, std::string_view falseWord, std::string_view trueWord) = 0;
    virtual void writeEnum(int v, std::string_view word) = 0;
    virtual void writeTriple(const double* xyz, bool position) = 0;
    virtual void writeOpen() = 0;
    virtual void writeClose() = 0;
    // Appends raw bytes (file headers).
    void bytes(std::string_view b) { buf_.append(b); maybeFlush(); }
    // Writes what is buffered; false when the stream failed now or before.
    bool flush();

protected:
    // Records are handed on in blocks this large: a block stays in cache and in reused memory,
    // where a buffer grown to the whole file met fresh pages at every growth.
    static constexpr std::size_t kFlushAt = std::size_t(1) << 16;
    void maybeFlush()
    {
        if (buf_.size() >= kFlushAt) flush();
    }
    std::FILE* file_;
    std::string buf_;
    bool failed_ = false;
};

class SatWriter final : public TokenWriter {
public:
    SatWriter(std::FILE* file, int version) : TokenWriter(file), version_(version) {}
    bool binary() const override { return false; }
    void beginRecord(std::string_view type) override;
    void endRecord() override;
    void writeInt(std::int64_t v) override;
    void writeReal(double v) override;
    void writeReal17(double v) override { writeReal(v); }
    void writePointer(std::int32_t index) override;
    void writeWord(std::string_view word) override;
    void writeString(std::string_view s) override;
    void writeLiteral(std::string_view s) override { writeString(s); }
    void writeBool(bool v, std::string_view falseWord, std::string_view trueWord) override;
    void writeEnum(int v, std::string_view word) override;
    void writeTriple(const double* xyz, bool position) override;
    void writeOpen() override;
    void writeClose() override;

private:
    void sep() { buf_ += ' '; }
    int version_;
};

class SabWriter final : public TokenWriter {
public:
    explicit SabWriter(std::FILE* file) : TokenWriter(file) {}
    bool binary() const override { return true; }
    void beginRecord(std::string_view type) override;
    void endRecord() override;
    void writeInt(std::int64_t v) override;
    void writeReal(double v) override;
    void writeReal17(double v) override;
    void writePointer(std::int32_t index) override;
    void writeWord(std::string_view word) override;
    void writeString(std::string_view s) override;
    void writeLiteral(std::string_view s) override;
    void writeBool(bool v, std::string_view falseWord, std::string_view trueWord) override;
    void writeEnum(int v, std::string_view word) override;
    void writeTriple(const double* xyz, bool position) override;
    void writeOpen() override;
    void writeClose() override;
    void rawInt32(std::int32_t v);
    void rawDouble(double v);
    void typeParts(std::string_view type);
};

// Numbers as text, in the C locale and the shortest form that reads back to the same value.
void appendReal(std::string& out, double v);
void appendInt(std::string& out, std::int64_t v);

} // namespace kernel_detail
