// Reading a VDA-FS file into format entities: the hashed name table, the statement loop with its
// recovery after bad statements, duplicate names and the resolution of references after END.
#include "formats/vda/SpTvdaREADER.h"

#include "formats/vda/SpTvdaLN.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/StringTable.h"

#include <algorithm>
#include <cstring>
#include <istream>

namespace {

// Construction does the whole job: it sizes the name table, passes the header, reads statements
// until END and then resolves references. Each known statement becomes an entity that is entered
// in the table under its name before its parameters are parsed, so a bad one stays there marked
// invalid. Names are resolved only after END, when forward references can be found too. The flag
// failed carries the outcome, and a bad statement costs only itself, while a broken-off input ends
// the reading.
constexpr int32_t msgReadingFile = 62442;
constexpr int32_t msgParsingDone = 62507;
constexpr int32_t msgInvalidFile = 62533;
constexpr int32_t msgExistsAlready = 62534;
constexpr int32_t msgIllegalName = 62588;
constexpr int32_t kMessageLimit = 20;

// Sets, groups, TOP and TMAT have no summary row, so the count functions pass over them.
struct RowName {
    int32_t type;
    const char16_t* name;
};
constexpr RowName kRows[] = {{vdaPoint, u"POINT"}, {vdaPset, u"PSET"}, {vdaMdi, u"MDI"},   {vdaCurve, u"CURVE"},
                             {vdaSurf, u"SURF"},   {vdaCons, u"CONS"}, {vdaFace, u"FACE"}, {vdaCircle, u"CIRCLE"}};

} // namespace

int32_t SpTvdaREADER::tableSizeFor(int64_t fileSize)
{
    const int64_t kilo = fileSize < 0 ? 0 : fileSize / 1600;
    // About one home slot per 8000 bytes, at least 512: 80,000,000 bytes give 50000 * 0.2 = 10000.
    // The cap of 1e8 also keeps h * 31 in hashName within 32 bits.
    return std::max<int32_t>(512, static_cast<int32_t>(std::min<double>(double(kilo) * 0.2, 1e8)));
}

uint32_t SpTvdaREADER::hashName(const char* name, int32_t size)
{
    uint32_t h = 0;
    if (!name) return 0;
    for (int i = 0; i < 16 && name[i]; ++i) {
        const auto c = static_cast<int32_t>(static_cast<signed char>(name[i]));
        // The remainder at each step keeps h below size. With size 512, "A" gives 33 and "AB"
        // gives (1023 ^ 34) % 512 = 477. Names that agree in their first 16 characters share a
        // chain.
        h = ((h * 31u) ^ static_cast<uint32_t>(c - 32)) % static_cast<uint32_t>(size);
    }
    return h;
}

SpTvdaREADER::SpTvdaREADER(std::istream& in, const char16_t* file, int64_t fileSize)
    : tableSize(tableSizeFor(fileSize)), fileName(file ? file : u"")
{
    pageSize = static_cast<int32_t>(tableSize * 1.5);
    slots.resize(static_cast<size_t>(pageSize));
    // Slots below tableSize are reached by hash; those from tableSize on are handed out in turn to
    // chains that are full. A table of 512 starts with 768 slots, 256 of them for overflow.
    usedSlots = tableSize;
    for (const RowName& r : kRows) {
        SpTsummaryROW row;
        row.typeCode = r.type;
        row.typeName = SpTwstr(r.name);
        rows.push_back(row);
    }
    msgLog.appendInfoTag().appendStringId(msgReadingFile).appendNarrowText(" ").appendText(fileName).endLine();
    progressMeter.setStageTotal(fileSize > 0 ? fileSize : 0);
    SpTvdaLN line(&in);
    readStatements(line);
}

SpTsummaryROW* SpTvdaREADER::row(int32_t type)
{
    for (SpTsummaryROW& r : rows)
        if (r.typeCode == type) return &r;
    return nullptr;
}

void SpTvdaREADER::countInFile(int32_t type)
{
    if (SpTsummaryROW* r = row(type)) ++r->totalInFile;
}

void SpTvdaREADER::countTopLevel(int32_t type)
{
    if (SpTsummaryROW* r = row(type)) ++r->topLevel;
}

void SpTvdaREADER::countConverted(int32_t type)
{
    if (SpTsummaryROW* r = row(type)) ++r->converted;
}

void SpTvdaREADER::reportEntity(bool error, int32_t message, const SpTvdaAent& entity)
{
    int32_t& count = error ? errorCount : warningCount;
    // Errors and warnings have separate limits. The 20th message is still logged, followed by the
    // notice that there are too many; later ones are only counted.
    if (++count > kMessageLimit) return;
    if (error) msgLog.appendErrorTag();
    else msgLog.appendWarningTag();
    msgLog.appendStringId(message)
        .appendNarrowText(error ? " (" : " ( ")
        .appendNarrowText(entity.name.isEmpty() ? "" : entity.name.text())
        .appendNarrowText(")")
        .endLine();
    if (count == kMessageLimit) msgLog.appendStringId(error ? msgTooManyErrors : msgTooManyWarnings).endLine();
}

void SpTvdaREADER::reportEntityError(int32_t message, const SpTvdaAent& entity) { reportEntity(true, message, entity); }

void SpTvdaREADER::reportEntityWarning(int32_t message, const SpTvdaAent& entity)
{
    reportEntity(false, message, entity);
}

// Returns 1 with the slot of the name, 2 with an empty slot in its chain, or 3 with the last slot
// of a full chain, to which a new one must be linked.
int32_t SpTvdaREADER::lookup(const std::string& name, int32_t& slot) const
{
    int32_t i = static_cast<int32_t>(hashName(name.c_str(), tableSize));
    int32_t free = -1;
    for (;;) {
        const Slot& s = slots[static_cast<size_t>(i)];
        if (!s.name.empty() && s.name == name) {
            slot = i;
            return 1;
        }
        if (s.name.empty()) free = i;
        // 0 can mark the end of a chain because slot 0 is a home slot and is never linked to as
        // overflow.
        if (s.next == 0) break;
        i = s.next;
    }
    slot = free >= 0 ? free : i;
    return free >= 0 ? 2 : 3;
}

bool SpTvdaREADER::insertName(const std::string& name, int32_t& slot)
{
    int32_t at = 0;
    const int32_t found = lookup(name, at);
    if (found == 1) {
        slot = at;
        return false;
    }
    if (found == 3) {
        const int32_t fresh = usedSlots++;
        // Growing moves the slots in memory, so positions are kept as indices and the link is
        // written only afterwards.
        if (static_cast<size_t>(fresh) >= slots.size()) slots.resize(slots.size() + static_cast<size_t>(pageSize));
        slots[static_cast<size_t>(at)].next = fresh;
        at = fresh;
    }
    slots[static_cast<size_t>(at)].name = name;
    slot = at;
    return true;
}

SpTvdaAent* SpTvdaREADER::findEntity(const char* name) const
{
    if (!name || !*name) return nullptr;
    int32_t slot = 0;
    // The caller gets a plain pointer; the table keeps the entity.
    return lookup(name, slot) == 1 ? slots[static_cast<size_t>(slot)].entity.get() : nullptr;
}

bool SpTvdaREADER::enter(SpTvdaAent* entity)
{
    entity->reader = this;
    int32_t slot = 0;
    // When the name is taken, false comes back and the table does not hold the entity, so the
    // caller must rename it and try again.
    if (!insertName(entity->name.isEmpty() ? "" : entity->name.text(), slot)) return false;
    slots[static_cast<size_t>(slot)].entity.reset(entity);
    return true;
}

// The old name cut or padded with '0' to 8 characters, the file's duplicate counter, and a '/',
// which ends every name a statement can carry: the new name never meets a genuine one.
void SpTvdaREADER::renameDuplicate(SpTvdaAent& entity)
{
    std::string base = entity.name.isEmpty() ? "" : entity.name.text();
    // With the counter at 7, "PT1" becomes "PT100000" and then "PT1000007/".
    base.resize(8, '0');
    base += std::to_string(duplicateCounter++) + "/";
    entity.name = SpTstr(base.c_str());
}

// False ends the statement loop, either at END or at a statement without a name. A bad or unknown
// statement still returns true, with the line moved on to the next one.
bool SpTvdaREADER::readStatement(SpTvdaLN& line, SpTvdaSET*& openSet)
{
    SpTstr name;
    line.readToken(name);
    if (name.isEmpty()) {
        line.reportError(loadString(msgIllegalName));
        failed = true;
        return false;
    }
    // Taken now, because parsing the parameters can move on to later records with other numbers.
    const int32_t sequence = line.sequenceNumber();
    line.skipPastChar('=');
    SpTstr word;
    line.readToken(word);
    const std::string command = word.isEmpty() ? "" : word.text();
    if (command == "ENDSET") {
        openSet = nullptr;
        line.readLine();
        return true;
    }
    if (command == "END") {
        // Clearing failed is what lets readStatements go on to resolveAll.
        failed = false;
        return false;
    }
    SpTvdaREF entity(createVdaEntity(command.c_str()));
    if (!entity) {
        line.skipToNextStatement();
        return true;
    }
    // Counted before parsing, so the total includes duplicates and statements that turn out
    // invalid.
    countInFile(entity->typeCode);
    entity->sequenceNumber = sequence;
    entity->name = name;
    // The first entity keeps the name, so references lead to it and not to the renamed duplicate.
    // A repeated set name is changed without a message.
    if (!enter(entity.get())) {
        if (entity->typeCode != vdaSet)
            line.reportError(formatMessage(msgExistsAlready, SpTwstr(name.text()).buffer).buffer);
        renameDuplicate(*entity);
        if (!enter(entity.get())) {
            line.skipToNextStatement();
            return true;
        }
    }
    if (entity->typeCode == vdaSet) {
        // Entities that follow are added to this set until ENDSET; another BEGINSET takes its
        // place, as sets do not nest.
        openSet = static_cast<SpTvdaSET*>(entity.get());
        line.readLine();
        return true;
    }
    line.skipPastChar('/');
    bool parsed = false;
    try {
        parsed = entity->parseParameters(line);
    } catch (const SpTvdaSHORTlineTHROW&) {
        // A short record inside the parameters spoils this statement only.
        parsed = false;
    }
    if (!parsed) {
        entity->valid = false;
        line.skipToNextStatement();
        return true;
    }
    try {
        line.readLine();
    } catch (const SpTvdaSHORTlineTHROW&) {
        // The statement stands; the loop goes on at the start of the short record.
        return true;
    }
    if (openSet) openSet->members.push_back(entity);
    return true;
}

void SpTvdaREADER::readStatements(SpTvdaLN& line)
{
    try {
        SpTstr first;
        line.readToken(first);
        // The first token is the name in front of HEADER; skipHeader searches from behind it.
        if (first.isEmpty() || !line.skipHeader()) {
            line.reportError(loadString(msgInvalidFile));
            failed = true;
            msgLog.appendInfoTag().appendStringId(msgParsingDone).endLine();
            return;
        }
        SpTvdaSET* openSet = nullptr;
        bool more = true;
        while (more && !line.atEnd) {
            try {
                more = readStatement(line, openSet);
            } catch (const SpTvdaSHORTlineTHROW&) {
                // Reached for short records outside the parameters. Recovery tolerates further
                // short records, but if the input ends meanwhile, SpTvdaIOthrow passes to the
                // outer handler.
                line.skipToNextStatement();
            }
        }
    } catch (const SpTvdaIOthrow&) {
        // Entities read so far stay in the table, but their names are not resolved.
        msgLog.appendErrorTag().appendStringId(msgInvalidFile).endLine();
        failed = true;
        return;
    } catch (const SpTvdaSHORTlineTHROW&) {
        // A short record before the header: the file is not VDA-FS.
        line.reportError(loadString(msgInvalidFile));
        failed = true;
        return;
    }
    msgLog.appendInfoTag().appendStringId(msgParsingDone).endLine();
    if (!failed) resolveAll();
}

void SpTvdaREADER::resolveAll()
{
    forEachEntity([this](SpTvdaAent* e) {
        // Lookups need only names and type codes, so the order of the entities does not matter.
        // Those that failed to parse are left out.
        if (e->valid && !e->resolveNames(*this)) e->valid = false;
    });
}
