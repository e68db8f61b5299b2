// The IGES file writer: numbering, the Start, Global, Parameter Data, Terminate and Directory
// Entry sections of SpTigesFILEctx::writeFile, and the output side of SpTigesLN.
#include "iges/SpTigesWRITER.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtextLINE.h"
#include "foundation/StringTable.h"
#include "iges/SpTigesAent.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSTRUCTURE.h"

namespace {

// Entities are first given directory numbers, then their parameters go out, and the directory,
// which stands earlier in the file but needs the parameter line numbers, is filled in last by
// seeking back over blank lines held for it. Text collects in one line buffer at the cursor;
// flushLine adds the section letter and sequence number, sends the line and starts the next.
// beginSection must run before the first value of a section, since it restarts the numbering from
// which the line counts are taken. Limits and stream failures travel as exceptions up to
// writeFile, which turns them into a return code.
constexpr int32_t kLineColumns = 80;

void blankLine(char* line) { std::memset(line, ' ', kLineColumns); }

// Directory-entry fields have eight columns: a value that would not fit is held at the nearest
// one that does, so a bad field never shifts the fields after it.
int32_t fieldValue(int32_t value) { return std::clamp(value, -9999999, 99999999); }

void logPlain(bool error, int32_t message)
{
    if (error) msgLog.appendErrorTag();
    else msgLog.appendInfoTag();
    msgLog.appendStringId(message);
    msgLog.endLine();
}

} // namespace

// ---- SpTigesLN output ----

void SpTigesLN::beginSection(char letter, int32_t width)
{
    writeSection = letter;
    dataWidth = width;
    sequenceNumber = 1;
    cursor = line;
    blankLine(line);
}

void SpTigesLN::flushLine()
{
    // Checked before formatting: the copy below takes seven characters, so an eight-digit number
    // would silently lose its last digit.
    if (sequenceNumber > maxSequence) throw SpTigesLIMITthrow();
    const int32_t used = static_cast<int32_t>(cursor - line);
    // Padding also covers the terminating null that snprintf leaves at the cursor in the Terminate
    // line.
    if (used < kLineColumns) std::memset(cursor, ' ', size_t(kLineColumns - used));
    char tail[24];
    // Parameter lines carry 64 data columns, a blank and the seven-column number of the directory
    // entry they belong to.
    if (writeSection == 'P') {
        std::snprintf(tail, sizeof tail, " %7d", std::clamp(dePointer, 0, maxSequence));
        std::memcpy(line + 64, tail, 8);
    }
    line[72] = writeSection;
    std::snprintf(tail, sizeof tail, "%7d", sequenceNumber);
    std::memcpy(line + 73, tail, 7);
    line[80] = '\r';
    line[81] = '\n';
    if (!output || !output->write(line, lineBytes)) throw SpTigesENDIOthrow();
    ++sequenceNumber;
    ++lineCount;
    cursor = line;
    blankLine(line);
}

void SpTigesLN::writeInt(int32_t value)
{
    char text[16];
    const int32_t n = std::snprintf(text, sizeof text, "%d", value);
    // The extra column is for the delimiter, so a number and its delimiter stay on one line.
    if (freeColumns() < n + 1) flushLine();
    std::memcpy(cursor, text, size_t(n));
    cursor += n;
    *cursor++ = parameterDelimiter;
}

void SpTigesLN::writeReal(double value)
{
    int32_t fit = 0;
    const std::string text = shortReal(value, fit);
    if (freeColumns() < fit + 1) flushLine();
    std::memcpy(cursor, text.data(), text.size());
    cursor += text.size();
    *cursor++ = parameterDelimiter;
}

void SpTigesLN::writeString(const char* text, int32_t length)
{
    // A null or empty string becomes a lone delimiter, which IGES reads as a defaulted field.
    if (!text || length <= 0) {
        if (freeColumns() < 1) flushLine();
        *cursor++ = parameterDelimiter;
        return;
    }
    char prefix[16];
    // The count before the H is that of the whole string, taken before any split: "abc" goes out
    // as 3Habc and the delimiter. The prefix itself is kept on one line.
    const int32_t n = std::snprintf(prefix, sizeof prefix, "%dH", length);
    if (freeColumns() < n) flushLine();
    std::memcpy(cursor, prefix, size_t(n));
    cursor += n;
    // The delimiter counts as one more character. With 10 characters left and 10 columns free, all
    // 10 are copied, the line is flushed and the delimiter stands alone on the next one. The loop
    // runs only while the free columns do not exceed length, so part never reads past the text.
    while (length + 1 > freeColumns()) {
        const int32_t part = std::max(freeColumns(), 0);
        std::memcpy(cursor, text, size_t(part));
        cursor += part;
        text += part;
        length -= part;
        flushLine();
    }
    std::memcpy(cursor, text, size_t(length));
    cursor += length;
    *cursor++ = parameterDelimiter;
}

void SpTigesLN::writePointer(const SpTigesAent* entity) { writeInt(writtenDeNumber(entity)); }

void SpTigesLN::writePointerList(const SpTgenLIST<SpTigesAent*>& list)
{
    // The list may be circular: the walk ends when the next node is the head again, or null.
    for (SpTlistNODE<SpTigesAent*>* n = list.head; n; n = n->next == list.head ? nullptr : n->next)
        writePointer(n->value);
}

void SpTigesLN::writePointerList(const std::vector<SpTigesAent*>& list)
{
    for (const SpTigesAent* e : list) writePointer(e);
}

void SpTigesLN::writeStartText(const SpTgenLIST<SpTstr>& text)
{
    for (SpTlistNODE<SpTstr>* n = text.head; n; n = n->next == text.head ? nullptr : n->next) {
        // Start texts are kept within the data columns by their builder; a longer one is cut
        // rather than run into the section columns.
        const int32_t length = std::min(n->value.textLength(), dataWidth);
        std::memcpy(cursor, n->value.text(), size_t(std::max(length, 0)));
        cursor += std::max(length, 0);
        flushLine();
    }
}

void SpTigesLN::endRecord()
{
    // The value writers flush before placing a value, never after it, so the last delimiter is
    // still in the current line and can be replaced here.
    if (cursor > line && cursor[-1] == parameterDelimiter) cursor[-1] = recordDelimiter;
}

void SpTigesLN::skipLinesForward(int64_t n)
{
    if (!output) throw SpTigesENDIOthrow();
    // A negative count moves back from the present position by whole lines, line ends included,
    // and writes nothing.
    if (n < 0) {
        if (!output->seekp(std::streamoff(n * lineBytes), std::ios::cur)) throw SpTigesENDIOthrow();
        return;
    }
    // Forward, the place is filled with blanks: streams that cannot seek past their end (and
    // files, which would get a hole) then hold it too until the lines are written over it.
    static const std::string blanks(lineBytes, ' ');
    for (int64_t i = 0; i < n; ++i)
        if (!output->write(blanks.data(), lineBytes)) throw SpTigesENDIOthrow();
}

// ---- SpTigesWRITER ----

SpTigesWRITER::SpTigesWRITER(std::ostream& output, SpTigesFILEctx& context, int32_t slots)
    : deNumbers(size_t(std::max(slots, 1)), 0), pdStarts(deNumbers.size(), 0), pdLineCounts(deNumbers.size(), 0),
      lines(nullptr, &output, &context), context(context)
{
    lines.parameterDelimiter = context.global.parameterDelimiter;
    lines.recordDelimiter = context.global.recordDelimiter;
}

int64_t SpTigesWRITER::numberEntities()
{
    const size_t n = context.entities.size();
    // The three tables are indexed by the entity's table index and must keep the same size.
    if (deNumbers.size() < n) {
        deNumbers.resize(n, 0);
        pdStarts.resize(n, 0);
        pdLineCounts.resize(n, 0);
    }
    int64_t next = 1;
    for (size_t i = 1; i < n; ++i) {
        if (!context.entities[i]) continue;
        // Past the seven-column limit the numbers are never written: the caller stops first.
        deNumbers[i] = next <= SpTigesLN::maxSequence ? static_cast<int32_t>(next) : 0;
        next += 2;
    }
    // Slot 0 is not used and null slots take no number. Three entities get 1, 3 and 5, next ends
    // at 7, and the result is 6 lines, two for each entity.
    return next - 1;
}

int32_t SpTigesWRITER::deNumberOf(const SpTigesAent* entity) const
{
    // A table index means something only within its own file, so an entity of another context
    // yields 0 instead of the number of an unrelated one.
    if (!entity || entity->fileContext != &context) return 0;
    const int32_t i = entity->tableIndex;
    return i > 0 && size_t(i) < deNumbers.size() ? deNumbers[size_t(i)] : 0;
}

int32_t writtenDeNumber(const SpTigesAent* entity)
{
    if (!entity || !entity->fileContext || !entity->fileContext->writer) return 0;
    return entity->fileContext->writer->deNumberOf(entity);
}

void SpTigesWRITER::writeParameterData(SpTigesAent& entity)
{
    SpTigesLN& w = lines;
    w.currentEntity = &entity;
    const int32_t startSequence = w.sequenceNumber;
    entity.writeParameters(w);
    // A class without a parameter writer still gets a record its directory entry can point to.
    if (w.cursor == w.line && w.sequenceNumber == startSequence) w.writeInt(entity.igesType());
    // Two counted groups may follow an entity's own parameters: the associativities, given here as
    // none, and the properties. The zero has to be written, or the property count would be read as
    // the first group's.
    if (entity.isSupportedType() && !entity.properties.isEmpty()) {
        w.writeInt(0);
        w.writeInt(entity.properties.count());
        w.writePointerList(entity.properties);
    }
    w.endRecord();
    // Ending the line here makes the next entity start on a new one, as its directory entry points
    // to a line and not to a column.
    w.flushLine();
    w.currentEntity = nullptr;
}

void SpTigesWRITER::formatDirectoryEntry(const SpTigesAent& e, std::string& first, std::string& second) const
{
    const int32_t i = e.tableIndex;
    const int32_t type = fieldValue(e.igesType());
    // These fields hold either a plain number or a pointer, told apart by sign: a colour entity
    // numbered 7 gives -7, colour number 3 gives 3. A pointed entity without a number in this file
    // falls back to the plain number.
    auto negatedOr = [&](const SpTigesAent* pointed, int32_t number) {
        const int32_t de = deNumberOf(pointed);
        return fieldValue(de ? -de : number);
    };
    char text[96];
    std::snprintf(text, sizeof text, "%8d%8d%8d%8d%8d%8d%8d%8d%08d", type, fieldValue(pdStarts[size_t(i)]),
                  negatedOr(e.structureEntity, 0), negatedOr(e.lineFontDefinition, e.lineFontPattern),
                  negatedOr(e.definitionLevels, e.level), deNumberOf(e.view), deNumberOf(e.transformation),
                  deNumberOf(e.labelDisplay), std::clamp(e.status, 0, 99999999));
    // Nine fields of eight columns make 72; flushLine adds the section letter and the sequence
    // number.
    first.assign(text, 72);
    std::snprintf(text, sizeof text, "%8d%8d%8d%8d%8d                %8.8s%8d", type, fieldValue(e.lineWeight),
                  negatedOr(e.colorDefinition, e.colorNumber), fieldValue(pdLineCounts[size_t(i)]),
                  fieldValue(e.formNumber), e.label, fieldValue(e.subscript));
    second.assign(text, 72);
}

// ---- SpTigesFILEctx writing ----

void SpTigesFILEctx::writeStartSection()
{
    SpTigesLN& w = writer->lines;
    w.beginSection('S', 72);
    // Without start text one blank line is still written, so the section is never empty.
    if (startText.isEmpty()) w.flushLine();
    else w.writeStartText(startText);
    writer->sCount = w.sequenceNumber - 1;
}

void SpTigesFILEctx::writeTerminateSection()
{
    SpTigesLN& w = writer->lines;
    w.beginSection('T', 72);
    // Four groups of a letter and seven digits fill 32 columns. The four counts must be final by
    // now.
    std::snprintf(w.line, 40, "S%7dG%7dD%7dP%7d", writer->sCount, writer->gCount, writer->dCount, writer->pCount);
    w.cursor = w.line + 32;
    w.flushLine();
}

int32_t SpTigesFILEctx::writeFile(std::ostream& output)
{
    msgLog.appendInfoTag().appendText(formatMessage(msgIgesWriting, fileName.buffer ? fileName.buffer : u""));
    msgLog.endLine();
    auto owned = std::make_unique<SpTigesWRITER>(output, *this, entityCount() + 2);
    writer = owned.get();
    // The writer lives for this call only, on every way out.
    struct Release {
        SpTigesWRITER*& slot;
        // Declared after the owning pointer, this guard is destroyed before it, so the context's
        // pointer is cleared while the writer still exists.
        ~Release() { slot = nullptr; }
    } release{writer};
    SpTigesLN& w = writer->lines;
    try {
        writeStartSection();
        global.write(w);
        writer->gCount = w.sequenceNumber - 1;
        // Numbering comes before the parameters, because an entity may point to one that stands
        // later in the table.
        const int64_t dLines = writer->numberEntities();
        if (dLines > SpTigesLN::maxSequence) throw SpTigesLIMITthrow();
        writer->dCount = static_cast<int32_t>(dLines);
        w.skipLinesForward(dLines);
        w.beginSection('P', 64);
        for (size_t i = 1; i < entities.size(); ++i) {
            if (!entities[i] || !writer->deNumbers[i]) continue;
            w.dePointer = writer->deNumbers[i];
            // The start line and the line count are known only once the record is out, which is
            // why the directory is formatted after this loop.
            const int32_t s = w.sequenceNumber;
            writer->writeParameterData(*entities[i]);
            writer->pdStarts[i] = s;
            writer->pdLineCounts[i] = w.sequenceNumber - s;
        }
        writer->pCount = w.sequenceNumber - 1;
        writeTerminateSection();
        // Back over the parameter lines, the one Terminate line and the directory space: with 10
        // parameter and 6 directory lines that is 17 lines, which ends on the first blank one.
        w.skipLinesForward(-(int64_t(writer->pCount) + 1 + writer->dCount));
        w.beginSection('D', 72);
        std::string first, second;
        // This loop must skip the same entries as the numbering did; then the sequence numbers,
        // restarted at 1, agree with the numbers given to the entities.
        for (size_t i = 1; i < entities.size(); ++i) {
            if (!entities[i] || !writer->deNumbers[i]) continue;
            writer->formatDirectoryEntry(*entities[i], first, second);
            for (const std::string* text : {&first, &second}) {
                std::memcpy(w.line, text->data(), 72);
                w.cursor = w.line + 72;
                w.flushLine();
            }
        }
        // Output still buffered may fail only now, so success is not reported before the flush.
        if (!output.flush()) throw SpTigesENDIOthrow();
    } catch (const SpTigesLIMITthrow&) {
        logPlain(true, msgIgesFileLimit);
        failed = true;
        return 16;
    } catch (const SpTigesENDIOthrow&) {
        failed = true;
        return 16;
    }
    logPlain(false, msgIgesWritten);
    return 1;
}

void writeControlNet(SpTigesLN& writer, const double* points, int64_t count, int32_t dim, bool rational, bool planar)
{
    // A rational point keeps its weight right after its coordinates, at index 2 when planar and 3
    // otherwise.
    const int32_t coords = planar ? 2 : 3;
    for (int64_t i = 0; i < count; ++i) writer.writeReal(rational ? points[i * dim + coords] : 1.0);
    for (int64_t i = 0; i < count; ++i) {
        const double* p = points + i * dim;
        // Stored coordinates are multiplied by the weight: (2, 4, 6) with weight 2 goes out as 1,
        // 2, 3.
        const double w = rational && p[coords] != 0.0 ? p[coords] : 1.0;
        for (int32_t c = 0; c < 3; ++c) writer.writeReal(c < coords ? p[c] / w : 0.0);
    }
}
