// Restoring and saving SAT and SAB files: headers, records, pointer checks, ownership of what a
// file holds, and the save scan.
#include "platform/kernel/AcisFile.h"

#include "platform/kernel/AcisTokens.h"
#include "platform/kernel/Attributes.h"
#include "platform/kernel/Groups.h"
#include "platform/kernel/KernelInternals.h"
#include "platform/kernel/SaveRestoreContext.h"
#include "platform/kernel/Topology.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <sys/mman.h>
#include <sys/stat.h>

using kernel_detail::RestoreContext;
using kernel_detail::SaveContext;
using kernel_detail::Token;

struct FileInfoAccess {
    static void set(FileInfo& f, const std::string& product, const std::string& version, const std::string& date,
                    double units)
    {
        f.productId_ = product;
        f.acisVersion_ = version;
        f.date_ = date;
        f.units_ = units;
    }
};

void FileInfo::reset() { *this = FileInfo(); }

namespace {

// The entity's extra and the tokens it keeps beside it, each holding pointers of the file.
std::vector<EntityExtra*> keptExtras(const ENTITY* e)
{
    std::vector<EntityExtra*> out;
    if (EntityExtra* x = e->extra_if()) out.push_back(x);
    e->kept_tokens(out);
    return out;
}

// Kernel-wide file state: what the last restore read and what the next save writes.
FileInfo currentInfo;
int saveVersion = 700;
SPA_progress_callback progressCallback = nullptr;
// The text of the version record of newer files, as the last file gave it.
std::string asmHeaderText = "208.0.4.7009";

constexpr std::string_view kSabSignatures[] = {"ACIS BinaryFile", "ASM BinaryFile4"};
constexpr std::size_t kSignatureSize = 15;

// Newer files start with a version record and count it among their entities.
constexpr int kVersionRecordFrom = 20000;

bool isBinary(std::string_view data)
{
    for (auto sig : kSabSignatures)
        if (data.substr(0, kSignatureSize) == sig) return true;
    return false;
}

struct Header {
    int version = 0;
    std::int64_t records = 0, entities = 0, flags = 0;
    std::string product, acisVersion, date;
    double units = 1, resabs = SPAresabs, resnor = SPAresnor;
};

[[noreturn]] void damaged(const std::string& what) { sys_error(KERNEL_FILE_DAMAGED, what); }

// Counts of the first header line must fit the bytes of the file: a record takes two or more.
void checkCounts(const Header& h, std::size_t size)
{
    if (h.version < 100 || h.version > 99999) damaged("a header version of " + std::to_string(h.version));
    const std::int64_t most = std::int64_t(size / 2);
    for (auto [value, what] : {std::pair{h.records, "records"}, std::pair{h.entities, "entities"}}) {
        if (value < 0) damaged(std::string("a negative count of ") + what + " in the header");
        if (value > most)
            damaged("a header claiming " + std::to_string(value) + " " + what + " in a file of " + std::to_string(size)
                    + " bytes");
    }
}

std::string readHeaderString(RestoreContext& c)
{
    const Token t = c.take();
    if (t.kind == TokenKind::String || t.kind == TokenKind::Literal) return std::string(t.text);
    // Older files and some writers give the length without '@'.
    if (t.kind == TokenKind::Int && !c.binary) return std::string(c.reader->bareCountedString(t.i));
    c.expected("a header string", t);
}

void readHeaderTail(RestoreContext& c, Header& h)
{
    h.product = readHeaderString(c);
    h.acisVersion = readHeaderString(c);
    h.date = readHeaderString(c);
    h.units = read_real();
    h.resabs = read_real();
    h.resnor = read_real();
    // Newer headers may add a flag and a string: a logical tag in binary files, a word on the
    // tolerances' line in text ones (on a line of its own the word is a record of that name).
    const std::size_t afterTolerances = c.offset();
    const TokenKind k = c.peek();
    const bool word = !c.binary && k == TokenKind::Word && !c.reader->lineEndBetween(afterTolerances, c.peeked.start);
    if (k == TokenKind::True || (word && c.peeked.text == "T")) {
        c.take();
        if (c.peek() == TokenKind::String || c.peek() == TokenKind::Literal || c.peek() == TokenKind::Int) readHeaderString(c);
    } else if (k == TokenKind::False || (word && c.peeked.text == "F")) {
        c.take();
    }
}

// The first line of a text file: version, record and entity counts, history flag.
std::size_t readSatFirstLine(std::string_view data, Header& h)
{
    std::size_t eol = data.find_first_of("\r\n");
    if (eol == std::string_view::npos) eol = data.size();
    kernel_detail::SatReader line(data.data(), eol, 0);
    std::int64_t v[4] = {0, 0, 0, 0};
    int n = 0;
    for (; n < 4; ++n) {
        const Token t = line.next();
        if (t.kind == TokenKind::EndOfData) break;
        if (t.kind != TokenKind::Int) sys_error(KERNEL_FILE_FORMAT, "the file does not start with a SAT or SAB header");
        v[n] = t.i;
    }
    if (n < 3) sys_error(KERNEL_FILE_FORMAT, "the file does not start with a SAT or SAB header");
    if (v[0] < INT32_MIN || v[0] > INT32_MAX) damaged("a header version out of range");
    h.version = int(v[0]);
    h.records = v[1];
    h.entities = v[2];
    h.flags = v[3];
    return eol;
}

int percentOf(std::size_t at, std::size_t size) { return size ? int(std::uint64_t(at) * 100 / size) : 100; }

// What the restore knows of each record, kept small: every link resolved looks its target up.
struct Rec {
    std::uint8_t family = 255; // identity(1), or kNoFamily, or kUnknownFamily
    std::uint8_t flags = 0;
};

// The tables a restore keeps per record, reused by the thread's next restore: a large file read
// after another finds its tables in memory instead of faulting them in again.
struct RestoreTables {
    std::vector<ENTITY*> records;
    std::vector<Rec> recs;
    std::vector<std::uint32_t> uses;
    std::vector<std::int32_t> claim;
    std::vector<ENTITY*> queue;
};

thread_local RestoreTables spareTables;

class RestoreRun {
public:
    explicit RestoreRun(std::string_view data) : data_(data) { swapTables(); }
    ~RestoreRun()
    {
        if (!kept_) {
            if (pool_) pool_->members.clear();
            for (ENTITY* e : records_) delete e;
        }
        records_.clear();
        recs_.clear();
        uses_.clear();
        claim_.clear();
        queue_.clear();
        swapTables();
    }
    RestoreRun(const RestoreRun&) = delete;
    RestoreRun& operator=(const RestoreRun&) = delete;

    void run(ENTITY_LIST& out);
    const Header& header() const { return header_; }

private:
    void readHeader();
    void readRecords();
    ENTITY* readRecord(const std::string& type, std::size_t start);
    const kernel_detail::TypeEntry* typeOf(const std::string& type);
    ENTITY* restoreAs(const kernel_detail::TypeEntry& entry, bool asHost, const std::string& type, std::size_t start);
    void fixPointers();
    void settleAttributes();
    void organise(ENTITY_LIST& out);
    std::size_t idx(const ENTITY* e) const { return std::size_t(e->saveIndex_); }
    [[noreturn]] void recordError(std::size_t i, const std::string& what);

    std::string_view data_;
    Header header_;
    std::unique_ptr<kernel_detail::TokenReader> reader_;
    RestoreContext ctx_;
    void swapTables()
    {
        records_.swap(spareTables.records);
        recs_.swap(spareTables.recs);
        uses_.swap(spareTables.uses);
        claim_.swap(spareTables.claim);
        queue_.swap(spareTables.queue);
    }

    std::vector<ENTITY*> records_;
    std::vector<ENTITY*> queue_; // of the ownership walk
    std::string type_; // of the record being read
    std::array<std::pair<std::string, const kernel_detail::TypeEntry*>, 32> typeCache_;
    static constexpr std::uint8_t kNoFamily = 255, kUnknownFamily = 254;
    enum : std::uint8_t { PoolKind = 1, Owned = 2, Pool = 4, Root = 8, HeadIn = 16, NextIn = 32, PartnerIn = 64 };
    std::vector<Rec> recs_;
    std::vector<std::uint32_t> uses_;  // counted uses of geometry
    std::vector<std::int32_t> claim_;  // the owner's record number
    std::shared_ptr<RestorePool> pool_;
    bool kept_ = false;
};

void RestoreRun::recordError(std::size_t i, const std::string& what)
{
    const char* name = i < records_.size() ? (records_[i] ? records_[i]->type_name() : "asmheader") : type_.c_str();
    sys_error(KERNEL_FILE_DAMAGED, "record " + std::to_string(i) + " (" + name + "): " + what);
}

void RestoreRun::readHeader()
{
    if (isBinary(data_)) {
        auto* r = new kernel_detail::SabReader(data_.data(), data_.size(), kSignatureSize);
        reader_.reset(r);
        header_.version = r->rawInt32();
        header_.records = r->rawInt32();
        header_.entities = r->rawInt32();
        header_.flags = r->rawInt32();
        ctx_.binary = true;
    } else {
        const std::size_t start = readSatFirstLine(data_, header_);
        reader_ = std::make_unique<kernel_detail::SatReader>(data_.data(), data_.size(), start);
    }
    checkCounts(header_, data_.size());
    ctx_.reader = reader_.get();
    ctx_.version = header_.version;
    readHeaderTail(ctx_, header_);
}

ENTITY* RestoreRun::restoreAs(const kernel_detail::TypeEntry& entry, bool asHost, const std::string& type,
                              std::size_t start)
{
    ctx_.rewindTo(start);
    ENTITY* e = nullptr;
    try {
        if (asHost) {
            e = entry.opaque();
            e->restore_common();
        } else {
            e = entry.restore();
        }
        if (e->is_opaque()) e->extra().typeName = type;
        if (ctx_.peek() != TokenKind::End) kernel_detail::read_raw_rest(e->extra());
        ctx_.take();
        return e;
    } catch (...) {
        delete e;
        throw;
    }
}

const kernel_detail::TypeEntry* RestoreRun::typeOf(const std::string& type)
{
    if (type.empty()) return nullptr;
    // Records repeat a few types: a small cache in front of the table.
    const std::size_t slot = (type.size() * 31 + std::size_t(static_cast<unsigned char>(type.front())) * 7
                              + static_cast<unsigned char>(type.back()))
                             % typeCache_.size();
    auto& entry = typeCache_[slot];
    if (entry.first != type) entry = {type, kernel_detail::find_type(type)};
    return entry.second;
}

ENTITY* RestoreRun::readRecord(const std::string& type, std::size_t start)
{
    const kernel_detail::TypeEntry* exact = typeOf(type);
    if (exact) {
        if (!exact->fallback) return restoreAs(*exact, false, type, start);
        try {
            return restoreAs(*exact, false, type, start);
        } catch (const acis_exception&) {
            // Kept by its base below.
        }
    } else if (!kernel_detail::isTypeName(type)) {
        // A name we do not know is written back as read: it must be one.
        damaged("a record type that is not a name");
    }
    const std::vector<const kernel_detail::TypeEntry*> hosts = kernel_detail::find_hosts(type);
    for (std::size_t k = 0; k < hosts.size(); ++k) {
        try {
            return restoreAs(*hosts[k], true, type, start);
        } catch (const acis_exception&) {
            if (k + 1 == hosts.size()) throw;
        }
    }
    damaged("no type can keep the record");
}

void RestoreRun::readRecords()
{
    std::string& type = type_;
    type.clear();
    int lastPercent = -1;
    // A record takes twenty bytes or more in the files that matter for speed.
    records_.reserve(std::min<std::size_t>(data_.size() / 20, std::size_t(1) << 26));
    recs_.reserve(records_.capacity());
    for (;;) {
        const std::size_t i = records_.size();
        if (progressCallback) {
            const int p = percentOf(ctx_.offset(), data_.size());
            if (p != lastPercent) {
                lastPercent = p;
                SPA_progress_info info(p);
                if (progressCallback(&info) != 0) sys_error(KERNEL_INTERRUPTED, "the restore was stopped");
            }
        }
        ctx_.rewindTo(ctx_.offset());
        try {
            if (!reader_->beginRecord(type)) break;
        } catch (const acis_exception& e) {
            recordError(i, e.error_message());
        }
        const std::size_t start = reader_->position();
        if (type == "asmheader") {
            // The version record of newer files: kept as header information, not as an entity.
            records_.push_back(nullptr);
            recs_.push_back(Rec());
            try {
                for (;;) {
                    const Token t = ctx_.take();
                    if (t.kind == TokenKind::String) asmHeaderText.assign(t.text);
                    if (t.kind == TokenKind::End) break;
                    if (t.kind == TokenKind::EndOfData) ctx_.expected("the record's end", t);
                }
            } catch (const acis_exception& e) {
                recordError(i, e.error_message());
            }
            continue;
        }
        try {
            ENTITY* e = readRecord(type, start);
            records_.push_back(e);
            e->saveIndex_ = std::int32_t(i);
            const int family = e->identity(1);
            Rec r;
            r.family = family == UNKNOWN_ENTITY_TYPE ? kUnknownFamily : family > 0 && family < 64 ? std::uint8_t(family) : kNoFamily;
            // Attributes and cells of unknown kinds are owned along their chains like known ones.
            if (e->is_opaque() && family != ATTRIB_TYPE && family != CELL_TYPE) r.flags = PoolKind;
            recs_.push_back(r);
        } catch (const acis_exception& e) {
            recordError(i, e.error_message());
        }
    }
    if (progressCallback) {
        SPA_progress_info done(100);
        progressCallback(&done);
    }
}

void RestoreRun::fixPointers()
{
    const std::size_t n = records_.size();
    uses_.assign(n, 0);
    // Every link resolved is checked against its target's family and noted: who owns what, who
    // uses which geometry, which unknown records are pointed at, and how often each element of a
    // chain or ring is reached (once: so every walk along them ends).
    struct Noter final : kernel_detail::LinkObserver {
        std::vector<Rec>* recs;
        std::vector<std::uint32_t>* uses;
        std::size_t twice = SIZE_MAX; // the first record reached twice along chains
        void once(Rec& r, std::uint8_t bit, std::size_t t)
        {
            if ((r.flags & bit) && twice == SIZE_MAX) twice = t;
            r.flags |= bit;
        }
        int resolved(std::size_t t, LinkKind kind, FamilyMask family) override
        {
            Rec& r = (*recs)[t];
            if (family != FAMILY_ANY) {
                if (r.family == kUnknownFamily) return 1;
                if (r.family == kNoFamily || !(family & family_of(r.family))) return 2;
            }
            if (r.flags & PoolKind) {
                r.flags |= Pool;
                return 0;
            }
            if (owning(kind)) r.flags |= Owned;
            switch (kind) {
            case LinkKind::Head: once(r, HeadIn, t); break;
            case LinkKind::Next:
            case LinkKind::RingNext: once(r, NextIn, t); break;
            case LinkKind::Partner: once(r, PartnerIn, t); break;
            case LinkKind::Geom:
                ++(*uses)[t];
                r.flags |= Owned;
                break;
            default: break;
            }
            return 0;
        }
    } noter;
    noter.recs = &recs_;
    noter.uses = &uses_;
    kernel_detail::link_observer() = &noter;
    struct Reset {
        ~Reset() { kernel_detail::link_observer() = nullptr; }
    } reset;
    kernel_detail::set_fix_array_size(n);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        ENTITY* e = records_[i];
        if (!e) continue;
        try {
            e->fix_pointers(records_.data(), SCAN_RESTORE);
            for (EntityExtra* x : keptExtras(e)) {
                if (x->rawIndices.empty()) continue;
                for (std::int32_t r : x->rawIndices) {
                    if (r >= 0 && std::size_t(r) >= records_.size())
                        recordError(i, "pointer $" + std::to_string(r) + " beyond the last record");
                    ENTITY* target = r >= 0 ? records_[std::size_t(r)] : nullptr;
                    x->rawRefs.push_back(target ? anchor_of(target) : nullptr);
                }
                x->rawIndices.clear();
                x->rawIndices.shrink_to_fit();
            }
        } catch (const acis_exception& ex) {
            if (std::strncmp(ex.error_message(), "record ", 7) == 0) throw;
            recordError(i, ex.error_message());
        }
    }
    // Reached twice along one kind of chain, or first of a chain that leads back to it: a walk
    // along the chain would not end where it should.
    if (noter.twice != SIZE_MAX) recordError(noter.twice, "a chain that runs in a circle or joins another");
    for (std::size_t i = 0; i < n; ++i)
        if ((recs_[i].flags & HeadIn) && (recs_[i].flags & NextIn))
            recordError(i, "a chain that runs in a circle or joins another");
    settleAttributes();
}

// An attribute's previous and owner links are taken from the chains as they run, not as the file
// wrote them: taking an attribute out of its chain follows them, so one that disagreed would cut
// off or leave dangling the attributes after it. A chain that no owner holds (its owner's first
// link was unreadable) stands alone, without an owner, and goes whole when its first goes.
void RestoreRun::settleAttributes()
{
    const std::size_t n = records_.size();
    std::vector<bool> reached(n, false);
    auto walk = [&](ATTRIB* first, ENTITY* owner) {
        ATTRIB* previous = nullptr;
        // Chains were checked above: none runs in a circle or joins another, so the walk ends.
        for (ATTRIB* a = first; a; previous = a, a = a->next()) {
            KernelInternals::set_attrib_back_links(a, previous, owner);
            reached[idx(a)] = true;
        }
    };
    for (ENTITY* e : records_)
        if (e && e->attrib()) walk(e->attrib(), e);
    for (std::size_t i = 0; i < n; ++i)
        if (records_[i] && records_[i]->identity(1) == ATTRIB_TYPE && !(recs_[i].flags & (HeadIn | NextIn)))
            walk(static_cast<ATTRIB*>(records_[i]), nullptr);
    // What is left runs in a circle of next links with no way in.
    for (std::size_t i = 0; i < n; ++i)
        if (records_[i] && records_[i]->identity(1) == ATTRIB_TYPE && !reached[i])
            recordError(i, "a chain that runs in a circle or joins another");
}


// Calls f(target, kind) for every entity e points at: its links, group members and kept pointers.
template <class F>
void forEachTarget(ENTITY* e, F f)
{
    struct V final : LinkVisitor {
        F* f;
        void visit(ENTITY*& slot, LinkKind kind, FamilyMask) override
        {
            if (slot) (*f)(slot, kind);
        }
    } v;
    v.f = &f;
    e->links(v);
    if (e->identity(1) == SPACOLLECTION_TYPE) {
        ENTITY_LIST members;
        static_cast<SPACOLLECTION*>(e)->get_members(members);
        for (int i = 0; i < members.count(); ++i) f(members[i], LinkKind::Peer);
    }
    for (const EntityExtra* x : keptExtras(e))
        for (const auto& w : x->rawRefs)
            if (auto a = w.lock(); a && a->entity) f(a->entity, LinkKind::Peer);
}

void RestoreRun::organise(ENTITY_LIST& out)
{
    const std::size_t n = records_.size();
    std::vector<Rec>& recs = recs_;
    // Group members and kept pointers are not links: unknown records they reach live in the pool.
    for (ENTITY* e : records_) {
        if (!e || (keptExtras(e).empty() && e->identity(1) != SPACOLLECTION_TYPE)) continue;
        forEachTarget(e, [&](ENTITY* t, LinkKind) {
            if (recs[idx(t)].flags & PoolKind) recs[idx(t)].flags |= Pool;
        });
    }

    // What opaque records own (their attributes) lives with them.
    std::vector<ENTITY*> todo;
    for (std::size_t i = 0; i < n; ++i)
        if (recs[i].flags & Pool) todo.push_back(records_[i]);
    for (std::size_t k = 0; k < todo.size(); ++k)
        forEachTarget(todo[k], [&](ENTITY* t, LinkKind kind) {
            if (owning(kind) && !(recs[idx(t)].flags & Pool)) {
                recs[idx(t)].flags |= Pool;
                todo.push_back(t);
            }
        });

    // Every other record belongs to exactly one owner: a top-level entity, or shared geometry for
    // its attributes. The walk is breadth first, the order files store records in.
    claim_.assign(n, -1);
    struct Claimer final : LinkVisitor {
        RestoreRun* run;
        std::vector<ENTITY*>* queue;
        std::int32_t id = -1;
        void visit(ENTITY*& slot, LinkKind kind, FamilyMask) override
        {
            if (!slot || !owning(kind)) return;
            const std::size_t ti = std::size_t(slot->saveIndex_);
            std::int32_t& c = run->claim_[ti];
            if (c == id) return;
            if (run->recs_[ti].flags & Pool) run->recordError(ti, "owned by an unknown record and by another");
            if (c >= 0) run->recordError(ti, "owned by two entities");
            c = id;
            queue->push_back(slot);
        }
    } claimer;
    claimer.run = this;
    claimer.queue = &queue_;
    queue_.reserve(n);
    auto claimFrom = [&](std::size_t start) {
        claimer.id = std::int32_t(start);
        claim_[start] = claimer.id;
        claimer.queue->assign(1, records_[start]);
        for (std::size_t k = 0; k < claimer.queue->size(); ++k) (*claimer.queue)[k]->links(claimer);
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (!records_[i] || (recs[i].flags & (Pool | Owned))) continue;
        recs[i].flags |= Root;
        claimFrom(i);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (records_[i] && !(recs[i].flags & Pool) && uses_[i] > 0 && claim_[i] < 0) claimFrom(i);
    // Records owned only along a circle of records nothing else owns become top-level too.
    for (std::size_t i = 0; i < n; ++i) {
        if (!records_[i] || (recs[i].flags & Pool) || claim_[i] >= 0) continue;
        recs[i].flags |= Root;
        claimFrom(i);
    }

    std::shared_ptr<RestorePool>& shared = pool_;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(recs[i].flags & Pool)) continue;
        if (!shared) shared = std::make_shared<RestorePool>();
        shared->members.push_back(records_[i]);
        KernelInternals::set_pool_member(records_[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        ENTITY* e = records_[i];
        if (!e) continue;
        e->saveIndex_ = -1;
        if (recs[i].flags & Pool) continue; // pool members do not keep their own pool alive
        if (uses_[i] > 0) KernelInternals::set_use_count(e, int(uses_[i]));
        if (!shared) continue;
        bool holds = recs[i].flags & Root;
        if (!holds)
            forEachTarget(e, [&](ENTITY* t, LinkKind) {
                if (t->pool_member()) holds = true;
            });
        if (holds) e->extra().pools.push_back(shared);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (recs[i].flags & Root) out.add(records_[i], 0);
    kept_ = true;
}

void RestoreRun::run(ENTITY_LIST& out)
{
    kernel_detail::BoardPause pause;
    kernel_detail::restore_context() = &ctx_;
    struct Reset {
        ~Reset() { kernel_detail::restore_context() = nullptr; }
    } reset;
    readHeader();
    readRecords();
    fixPointers();
    ENTITY_LIST found;
    organise(found);
    out.add(found, 0);
}

outcome restoreFromData(std::string_view data, ENTITY_LIST& entities)
{
    RestoreRun run(data);
    outcome result = kernel_detail::api_call([&] { run.run(entities); });
    if (result.ok()) {
        const Header& h = run.header();
        FileInfoAccess::set(currentInfo, h.product, h.acisVersion, h.date, h.units);
    }
    return result;
}

// ---- Save -------------------------------------------------------------------------------------

std::string headerDate()
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    long long seconds = 0;
    if (epoch && std::from_chars(epoch, epoch + std::strlen(epoch), seconds).ec == std::errc()) {
        const std::time_t t = std::time_t(seconds);
        gmtime_r(&t, &tm);
    } else {
        const std::time_t t = std::time(nullptr);
        localtime_r(&t, &tm);
    }
    char b[64];
    std::snprintf(b, sizeof b, "%s %s %2d %02d:%02d:%02d %d", days[(tm.tm_wday % 7 + 7) % 7],
                  months[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return b;
}

std::string versionText(int number)
{
    char b[48];
    if (number >= kVersionRecordFrom) std::snprintf(b, sizeof b, "ACIS %d.00 NT", number / 100);
    else std::snprintf(b, sizeof b, "ACIS %d.%d NT", number / 100, number % 100);
    return b;
}

class SaveRun {
public:
    SaveRun(std::FILE* file, bool text) : text_(text)
    {
        if (text) writer_ = std::make_unique<kernel_detail::SatWriter>(file, saveVersion);
        else writer_ = std::make_unique<kernel_detail::SabWriter>(file);
        ctx_.writer = writer_.get();
        ctx_.version = saveVersion;
        ctx_.mark = kernel_detail::new_walk_mark();
    }
    void run(const ENTITY_LIST& list);

private:
    void visit(ENTITY* e);
    void scan(const ENTITY_LIST& list);
    void writeHeader();

    bool text_;
    std::unique_ptr<kernel_detail::TokenWriter> writer_;
    SaveContext ctx_;
    std::vector<ENTITY*> todo_, order_;
    int topLevel_ = 0;
    int offset_ = 0;
};

void SaveRun::visit(ENTITY* e)
{
    if (!e || e->mark_ == ctx_.mark) return;
    e->mark_ = ctx_.mark;
    e->saveIndex_ = -1;
    todo_.push_back(e);
    if (!e->savable()) return;
    e->saveIndex_ = std::int32_t(offset_ + int(order_.size()));
    order_.push_back(e);
}

void SaveRun::scan(const ENTITY_LIST& list)
{
    offset_ = ctx_.version >= kVersionRecordFrom ? 1 : 0;
    for (int i = 0; i < list.count(); ++i) {
        ENTITY* e = list[i];
        if (e && e->mark_ != ctx_.mark && e->savable()) ++topLevel_;
        visit(e);
    }
    ENTITY_LIST refs;
    for (std::size_t k = 0; k < todo_.size(); ++k) {
        ENTITY* e = todo_[k];
        refs.clear();
        e->copy_scan(refs, SCAN_SAVE);
        for (int i = 0; i < refs.count(); ++i) visit(refs[i]);
        for (const EntityExtra* x : keptExtras(e))
            for (const auto& w : x->rawRefs)
                if (auto a = w.lock(); a && a->entity) visit(a->entity);
    }
    for (ENTITY* e : order_) {
        if (e->identity(1) != EDGE_TYPE) continue;
        const auto* edge = static_cast<EDGE*>(e);
        if (edge->start()) ++ctx_.vertexEdges[edge->start()];
        if (edge->end() && edge->end() != edge->start()) ++ctx_.vertexEdges[edge->end()];
    }
}

void SaveRun::writeHeader()
{
    const bool withVersionRecord = ctx_.version >= kVersionRecordFrom;
    const std::int64_t records = withVersionRecord ? std::int64_t(order_.size()) + 1 : 0;
    const std::int64_t entities = topLevel_ + (withVersionRecord ? 1 : 0);
    kernel_detail::TokenWriter& w = *writer_;
    if (text_) {
        std::string line;
        for (std::int64_t v : {std::int64_t(ctx_.version), records, entities, std::int64_t(0)}) {
            kernel_detail::appendInt(line, v);
            line += ' ';
        }
        line.back() = '\n';
        w.bytes(line);
    } else {
        w.bytes(kSabSignatures[0]);
        auto& sab = static_cast<kernel_detail::SabWriter&>(w);
        for (std::int64_t v : {std::int64_t(ctx_.version), records, entities, std::int64_t(0)}) sab.rawInt32(std::int32_t(v));
    }
    const std::string strings[3] = {currentInfo.product_id(), versionText(ctx_.version), headerDate()};
    const double numbers[3] = {currentInfo.units(), SPAresabs, SPAresnor};
    if (text_) {
        std::string lines;
        for (const std::string& s : strings) {
            lines += '@';
            kernel_detail::appendInt(lines, std::int64_t(s.size()));
            lines += ' ';
            lines += s;
            lines += ' ';
        }
        lines.back() = '\n';
        for (double v : numbers) {
            kernel_detail::appendReal(lines, v);
            lines += ' ';
        }
        lines.back() = '\n';
        w.bytes(lines);
    } else {
        for (const std::string& s : strings) w.writeString(s);
        for (double v : numbers) w.writeReal(v);
    }
    if (withVersionRecord) {
        w.beginRecord("asmheader");
        w.writePointer(-1);
        w.writeInt(-1);
        w.writeString(asmHeaderText);
        w.endRecord();
    }
}

void SaveRun::run(const ENTITY_LIST& list)
{
    kernel_detail::save_context() = &ctx_;
    struct Reset {
        ~Reset() { kernel_detail::save_context() = nullptr; }
    } reset;
    scan(list);
    writeHeader();
    for (ENTITY* e : order_) {
        e->save();
        const EntityExtra* x = e->extra_if();
        if (x && !x->raw.empty() && (e->is_opaque() || x->rawVersion == ctx_.version)) kernel_detail::write_raw(*x);
        writer_->endRecord();
    }
    if (text_) {
        writer_->bytes("End-of-ACIS-data\n");
    } else {
        static_cast<kernel_detail::SabWriter&>(*writer_)
            .typeParts(ctx_.version >= kVersionRecordFrom ? "End-of-ASM-data" : "End-of-ACIS-data");
    }
    if (!writer_->flush()) sys_error(KERNEL_FILE_WRITE, "the file could not be written");
}

} // namespace

outcome api_get_file_info(FileInfo& info)
{
    info = currentInfo;
    return outcome();
}

outcome api_set_file_info(unsigned long mask, const FileInfo& info)
{
    if (mask & FileId) currentInfo.set_product_id(info.product_id());
    if (mask & FileUnits) {
        if (!(info.units() > 0)) return kernel_detail::failed_outcome(KERNEL_FILE_WRITE, "file units must be positive");
        currentInfo.set_units(info.units());
    }
    return outcome();
}

int save_version_number(int major_version, int minor_version)
{
    if (major_version >= 20 && major_version <= 99 && minor_version >= 0 && minor_version <= 9)
        return major_version * 1000 + minor_version * 100;
    if (major_version >= 7 && major_version < 20 && minor_version >= 0 && minor_version <= 99)
        return major_version * 100 + minor_version;
    return 0;
}

outcome api_save_version(int major_version, int minor_version)
{
    const int number = save_version_number(major_version, minor_version);
    if (!number)
        return kernel_detail::failed_outcome(KERNEL_BAD_VERSION, "save version " + std::to_string(major_version) + "."
                                                                     + std::to_string(minor_version) + " is not written");
    saveVersion = number;
    return outcome();
}

void set_progress_callback(SPA_progress_callback callback, int) { progressCallback = callback; }

outcome api_restore_entity_list(std::FILE* file, logical, ENTITY_LIST& entities, AcisOptions*)
{
    if (!file) return kernel_detail::failed_outcome(KERNEL_FILE_READ, "no file to read");
    // A regular file is mapped (from where the stream stands); anything else is read.
    struct stat st;
    const long at = std::ftell(file);
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size > at) {
        const std::size_t size = std::size_t(st.st_size);
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(file), 0);
        if (map != MAP_FAILED) {
            outcome r = restoreFromData(std::string_view(static_cast<const char*>(map) + at, size - std::size_t(at)), entities);
            munmap(map, size);
            std::fseek(file, 0, SEEK_END);
            return r;
        }
    }
    std::string data;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) data.append(buffer, got);
    if (std::ferror(file)) return kernel_detail::failed_outcome(KERNEL_FILE_READ, "the file could not be read");
    return restoreFromData(data, entities);
}

outcome api_restore_entity_list_file(FileInterface* file, ENTITY_LIST& entities, AcisOptions*)
{
    if (!file) return kernel_detail::failed_outcome(KERNEL_FILE_READ, "no file to read");
    std::string data;
    char buffer[1 << 16];
    for (std::size_t got; (got = file->read(buffer, sizeof buffer)) > 0;) data.append(buffer, std::min(got, sizeof buffer));
    return restoreFromData(data, entities);
}

outcome api_save_entity_list(std::FILE* file, logical text_mode, const ENTITY_LIST& entities, AcisOptions*)
{
    if (!file) return kernel_detail::failed_outcome(KERNEL_FILE_WRITE, "no file to write");
    outcome result;
    try {
        SaveRun run(file, text_mode != 0);
        run.run(entities);
    } catch (const acis_exception& e) {
        result = outcome(e.error_number(), e.get_error_info());
    }
    return result;
}
