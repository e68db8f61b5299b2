// Loading and hashing the entity-name table, and the writer's keywords by code.
#include "step/SpTstepSCHEMAtable.h"

#include <cstring>
#include <fstream>
#include <string>

#include "foundation/FilePaths.h"

namespace {

// Reads the keyword file line by line through one shared parser, readStepSchemaFile, and hands
// each keyword to a callback that fills one of two tables. A code is not written in the file: it
// follows from the line's position after the begin marker, so adding, removing or moving a line
// shifts the codes behind it. The reader's table hashes keywords into entries and also finds
// entries by code, while the writer's table keeps one string per code. Both loads empty their
// table first and succeed only when the end marker is reached.
constexpr size_t longestLine = 127;
constexpr const char* beginLine = "/* Begin_of_File */";
constexpr const char* endLine = "/* End_of_File */";

// 0 is no valid mode, so the parser can take it as an unknown mark and refuse the file.
uint8_t modeOfMark(char mark)
{
    switch (mark) {
    case '+': return stepModeTyped;
    case '-': return stepModeSkip;
    case '=': return stepModeGeneric;
    default: return 0;
    }
}

// One line without its line end; false at the end of the file or for a line too long.
bool nextLine(std::istream& in, std::string& line, bool& ended)
{
    if (!std::getline(in, line))
        return false;
    // getline meets the end of the file here only when the line has no line end, so ended tells a
    // complete line from a cut one. The end marker has to be complete.
    ended = !in.eof();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line.size() <= longestLine;
}

// The next word of the line from at on, a run between white space as a stream's >> takes it
// (a stream made for each line was most of a STEP write's start); false when none is left.
bool nextWord(const std::string& line, size_t& at, std::string& word)
{
    auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < line.size() && white(line[at]))
        ++at;
    if (at == line.size())
        return false;
    const size_t start = at;
    while (at < line.size() && !white(line[at]))
        ++at;
    word.assign(line, start, at - start);
    return true;
}

} // namespace

bool readStepSchemaFile(const std::string& path,
                        bool (*onKeyword)(void* table, const std::string& keyword, uint8_t mode, int32_t code),
                        void* table)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line, word;
    bool ended = false;
    for (;;) {
        // Lines before the begin marker may hold anything, as long as they keep to the length
        // limit.
        if (!nextLine(in, line, ended))
            return false;
        if (line == beginLine)
            break;
    }
    int32_t code = SpTstepSCHEMAtable::codeBeforeFirst;
    for (;;) {
        if (!nextLine(in, line, ended))
            return false;
        if (!line.empty() && line[0] == '/')
            return line.rfind(endLine, 0) == 0 && ended;
        size_t at = 0;
        // A blank line between the markers makes the whole file fail.
        if (!nextWord(line, at, word))
            return false;
        const uint8_t mode = modeOfMark(word[0]);
        if (mode == 0)
            return false;
        // Counts once per line, so all keywords of a line share a code: from 13, the first line
        // gets 14 and the second 15.
        ++code;
        while (nextWord(line, at, word)) {
            if (!onKeyword(table, word, mode, code))
                return false;
        }
    }
}

// ---- Reader's table ----

SpTstepSCHEMAtable::SpTstepSCHEMAtable() = default;

SpTstepSCHEMAtable::~SpTstepSCHEMAtable()
{
    clear();
}

// byCode points into the blocks, so both are emptied together, and used goes back to the first
// index behind the buckets.
void SpTstepSCHEMAtable::clear()
{
    for (int32_t i = 0; i < blocks.count; ++i)
        delete[] blocks[i];
    blocks.count = 0;
    byCode.count = 0;
    capacity = 0;
    used = bucketCount;
}

uint32_t SpTstepSCHEMAtable::hash(const char* keyword)
{
    return hashText(keyword, bucketCount - 1, 31);
}

// Grows in blocks that stay where they are, so the pointers in byCode and the references held by
// callers remain good. Index 800 lies in the second block at place 32.
SpTstepSCHEMAentry& SpTstepSCHEMAtable::entry(int32_t index)
{
    while (index >= capacity) {
        blocks.append(new SpTstepSCHEMAentry[blockSize]);
        capacity += blockSize;
    }
    return blocks[index / blockSize][index % blockSize];
}

SpTstepSCHEMAentry* SpTstepSCHEMAtable::entryOfCode(int32_t code) const
{
    return code >= 0 && code < byCode.count ? byCode[code] : nullptr;
}

// Entries 0 to 511 are the buckets, and chains go on through next into entries from 512 up, so a
// next of 0 can mark the end of a chain. Not const, because entry may have to add a block.
int32_t SpTstepSCHEMAtable::lookup(const char* keyword, int32_t& index)
{
    int32_t at = static_cast<int32_t>(hash(keyword));
    int32_t freeAt = -1;
    for (;;) {
        SpTstepSCHEMAentry& e = entry(at);
        if (e.keyword && std::strcmp(e.keyword.get(), keyword) == 0) {
            index = at;
            return 1;
        }
        if (!e.keyword && freeAt < 0)
            freeAt = at;
        if (e.next == 0)
            break;
        at = e.next;
    }
    index = freeAt >= 0 ? freeAt : at;
    return freeAt >= 0 ? 2 : 3;
}

// Returns what lookup found before the insertion: 1 means the keyword was there already and
// nothing changed.
int32_t SpTstepSCHEMAtable::insert(const char* keyword, int32_t& index)
{
    const int32_t found = lookup(keyword, index);
    if (found == 1)
        return found;
    const size_t n = std::strlen(keyword) + 1;
    auto copy = std::make_unique<char[]>(n);
    std::memcpy(copy.get(), keyword, n);
    if (found == 3) {
        // The old last entry must be noted before index takes the new place, or the chain could
        // not be linked.
        const int32_t last = index;
        index = used++;
        entry(index);
        entry(last).next = index;
    }
    entry(index).keyword = std::move(copy);
    return found;
}

void SpTstepSCHEMAtable::define(const char* keyword, uint8_t mode, int32_t code)
{
    int32_t index = 0;
    insert(keyword, index);
    SpTstepSCHEMAentry& e = entry(index);
    e.mode = mode;
    e.typeCode = static_cast<uint16_t>(code);
    byCode.storeAt(code, &e);
}

bool SpTstepSCHEMAtable::load(const char* fileName)
{
    return loadFile(programFilePath(fileName));
}

bool SpTstepSCHEMAtable::loadFile(const std::string& path)
{
    clear();
    // Codes beyond 16 bits would alias others: such a file is refused.
    auto add = [](void* self, const std::string& keyword, uint8_t mode, int32_t code) {
        if (code > 0xFFFF)
            return false;
        static_cast<SpTstepSCHEMAtable*>(self)->define(keyword.c_str(), mode, code);
        return true;
    };
    // After a failed read the entries taken in so far stay in the table.
    return readStepSchemaFile(path, add, this);
}

// ---- Writer's keywords ----

const int32_t SpTstepNAMEtable::partSourceCodes[partCodeCount] = {
    54, 56, 46, 47, 235, 236, 257, 161, 292, 271, 322, 173, 205, 123, 159, 278, 279, 246, 112};

bool SpTstepNAMEtable::load(const char* fileName)
{
    return loadFile(programFilePath(fileName));
}

bool SpTstepNAMEtable::loadFile(const std::string& path)
{
    for (SpTstr& name : names)
        name = SpTstr();
    auto add = [](void* self, const std::string& keyword, uint8_t, int32_t code) {
        return static_cast<SpTstepNAMEtable*>(self)->define(code, keyword.c_str());
    };
    if (!readStepSchemaFile(path, add, this))
        return false;
    // Runs after the read because lines of the file may have filled codes 340 to 358 themselves.
    // Each source code is below 340, so no copy reads a replaced name: 340 takes the keyword of
    // 54, and 358 that of 112.
    for (int32_t i = 0; i < partCodeCount; ++i)
        names[firstPartCode + i] = names[partSourceCodes[i]];
    return true;
}

const char* SpTstepNAMEtable::keyword(int32_t code) const
{
    if (code < 0 || code >= codeCount || names[code].isEmpty())
        return nullptr;
    return names[code].text();
}

bool SpTstepNAMEtable::define(int32_t code, const char* keyword)
{
    // Refusing ends the read, so a keyword on the 860th line, which has code 873, fails the load.
    if (code < 0 || code >= codeCount)
        return false;
    // With several keywords on a line the last one stays.
    names[code] = SpTstr(keyword);
    return true;
}
