// The entity base, entity lists, the type table and entity deletion.
#include "platform/kernel/ENTITY.h"

#include "platform/kernel/Attributes.h"
#include "platform/kernel/EntityPool.h"
#include "platform/kernel/KernelInternals.h"
#include "platform/kernel/SaveRestore.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>


using kernel_detail::note_created;
using kernel_detail::note_destroyed;

// ---- Pools -----------------------------------------------------------------------------------

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPools = false; // the sanitizer must see each entity's own allocation
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPools = false;
#else
constexpr bool kPools = true;
#endif
#else
constexpr bool kPools = true;
#endif

kernel_detail::EntityPool& pool()
{
    static auto* p = new kernel_detail::EntityPool; // never destroyed: entities may outlive statics
    return *p;
}

} // namespace

void* ENTITY::operator new(std::size_t size)
{
    // A null from the pool is no failure: the request then goes to the global allocator.
    if (kPools)
        if (void* p = pool().allocate(size)) return p;
    return ::operator new(size);
}

void ENTITY::operator delete(void* ptr, std::size_t size)
{
    if (!ptr) return;
    // The pool answers false for memory it did not hand out, such as a block that fell back to the
    // global allocator, and that is freed globally.
    if (kPools && pool().release(ptr, size)) return;
    ::operator delete(ptr);
}

std::size_t kernel_detail::entity_pool_bytes() { return kPools ? pool().bytesInUse() : 0; }

void kernel_detail::prepare_entity_pool()
{
    if (kPools) pool().reserve();
}

ENTITY::ENTITY() { note_created(this); }

ENTITY::~ENTITY()
{
    note_destroyed(this);
    // The anchor can outlive the entity, so its pointer back is cleared for whoever still holds
    // the anchor.
    if (extra_ && extra_->anchor) extra_->anchor->entity = nullptr;
}

// ENTITY is the root above level 1, so it answers only level 0, and -1 tells callers that no type
// exists at the level asked for.
int ENTITY::identity(int level) const { return level == 0 ? ENTITY_TYPE : -1; }

const char* ENTITY::type_name() const { return "entity"; }

void ENTITY::save() const
{
    write_id_level(type_name(), 0);
    save_common();
}

void ENTITY::save_common() const
{
    write_ptr(first_saved_attrib(attrib()));
    // Written under the same version test that restore_common reads it by. If the two tests
    // differed, all later fields of the record would be read one place off.
    if (save_restore_version() >= ENTITY_EXTRAS_VERSION) write_int(-1);
}

void ENTITY::restore_common()
{
    attrib_ = read_ptr();
    if (save_restore_version() >= ENTITY_EXTRAS_VERSION) read_int();
}

// fix_pointers, copy_scan and delete_closures all work through links(). A subclass that adds a
// pointer field has to visit it in its override, or the field keeps its encoded index after a
// restore and is missed by scans and deletion.
void ENTITY::links(LinkVisitor& visitor) { visitor.visit(attrib_, LinkKind::Head, family_of(ATTRIB_TYPE)); }

namespace {

// Resolves each link and refuses targets of the wrong family: a known field pointing at a record
// of another kind is an error, one pointing at a record of an unknown type reads as null.
struct FixVisitor final : LinkVisitor {
    ENTITY** array;
    void visit(ENTITY*& slot, LinkKind kind, FamilyMask family) override
    {
        // Taken before the slot is overwritten, because the observer is asked by record index and
        // the slot holds that index only until it is resolved.
        const std::int32_t index = decode_save_index(slot);
        ENTITY* target = read_array(array, slot);
        slot = target;
        if (!target) return;
        // A restore keeps each record's family at hand: no visit to the target.
        if (kernel_detail::LinkObserver* o = kernel_detail::link_observer()) {
            // Answer 1 clears the link silently, 2 clears it and reports damage, and other answers
            // keep it. These match the outcomes of the identity test below, which is skipped when
            // an observer is set.
            const int answer = o->resolved(std::size_t(index), kind, family);
            if (answer == 1) slot = nullptr;
            if (answer == 2) {
                slot = nullptr;
                sys_error(KERNEL_FILE_DAMAGED, std::string("a link to a ") + target->type_name() + " where it does not belong");
            }
            return;
        }
        if (family != FAMILY_ANY) {
            const int t1 = target->identity(1);
            if (t1 == UNKNOWN_ENTITY_TYPE) {
                slot = nullptr;
                return;
            }
            // The range test comes first so that family_of is asked only about type numbers 1 to
            // 63; a target outside that range fits no family.
            if (!(t1 > 0 && t1 < 64 && (family & family_of(t1)))) {
                slot = nullptr;
                sys_error(KERNEL_FILE_DAMAGED, std::string("a link to a ") + target->type_name() + " where it does not belong");
            }
        }
    }
};

struct ScanVisitor final : LinkVisitor {
    ENTITY_LIST* list;
    void visit(ENTITY*& slot, LinkKind, FamilyMask) override
    {
        // Added without a duplicate check, so an entity linked from two fields is listed twice.
        if (slot) list->add(slot, 0);
    }
};

} // namespace

void ENTITY::fix_pointers(ENTITY* array[], SCAN_TYPE)
{
    FixVisitor v;
    v.array = array;
    links(v);
}

void ENTITY::copy_scan(ENTITY_LIST& list, SCAN_TYPE, logical) const
{
    ScanVisitor v;
    v.list = &list;
    // links() takes its slots by reference and so is not const, but this visitor only reads them.
    // Only direct links are listed; the scan does not go on into the targets.
    const_cast<ENTITY*>(this)->links(v);
}

void ENTITY::lose()
{
    // The attributes are gathered before the first is destroyed, because destroy may free one at
    // once and its next() could then no longer be read. Unlike delete_closure, nothing else the
    // entity links to is deleted.
    std::vector<ENTITY*> chain;
    for (ATTRIB* a = attrib(); a; a = a->next()) chain.push_back(a);
    for (ENTITY* a : chain) KernelInternals::destroy(a);
    KernelInternals::destroy(this);
}

ATTRIB* ENTITY::attrib() const { return static_cast<ATTRIB*>(attrib_); }

void ENTITY::add_use() { change(useCount_, useCount_ + 1); }

void ENTITY::remove_use()
{
    change(useCount_, useCount_ - 1);
    // The last use given back deletes the entity with all it owns, so a caller must not touch it
    // afterwards. Pool members are left to their RestorePool.
    if (useCount_ <= 0 && !poolMember_) KernelInternals::delete_closure(this);
}

bool ENTITY::is_opaque() const { return identity(0) == UNKNOWN_ENTITY_TYPE; }

EntityExtra& ENTITY::extra()
{
    if (!extra_) extra_ = std::make_unique<EntityExtra>();
    return *extra_;
}

// Pool members are not use-counted by change_geom; this entity records the target's first pool
// instead, once however many targets come from it.
void ENTITY::keep_pool_of(const ENTITY* target)
{
    if (!target || !target->poolMember_) return;
    const EntityExtra* te = target->extra_.get();
    if (!te || te->pools.empty()) return;
    EntityExtra& mine = extra();
    if (std::find(mine.pools.begin(), mine.pools.end(), te->pools.front()) == mine.pools.end())
        mine.pools.push_back(te->pools.front());
}

void ENTITY::change_geom(ENTITY*& slot, ENTITY* value)
{
    if (slot == value) return;
    ENTITY* old = slot;
    change(slot, value);
    // The new value gains its use before the old one loses its own. If the old geometry holds the
    // only use of the new, the count goes 1 to 2, then back to 1 when the old closure is deleted;
    // in the other order it would reach 0 and the new value would be deleted too.
    if (value) {
        keep_pool_of(value);
        if (!value->poolMember_) value->add_use();
    }
    if (old && !old->poolMember_) old->remove_use();
}

RestorePool::~RestorePool()
{
    kernel_detail::BoardPause pause;
    // Deleted directly, because KernelInternals::destroy ignores pool members.
    for (ENTITY* e : members) delete e;
}

ENTITY* encode_save_index(std::int32_t index)
{
    // The index is stored plus one so that record 0 differs from null: 0 becomes address 1, 7
    // becomes 8, and a negative index becomes null. The result is not an address and must be
    // decoded before use.
    return index < 0 ? nullptr : reinterpret_cast<ENTITY*>(static_cast<std::uintptr_t>(index) + 1);
}

std::int32_t decode_save_index(const ENTITY* encoded)
{
    return encoded ? std::int32_t(reinterpret_cast<std::uintptr_t>(encoded) - 1) : -1;
}

namespace kernel_detail {

namespace {

// How many entities the array being fixed holds (set by the restore).
thread_local std::size_t fixArraySize = 0;

} // namespace

// To be set on the same thread before fix_pointers runs. While it is 0, read_array reports every
// non-null link as damage.
void set_fix_array_size(std::size_t n) { fixArraySize = n; }

namespace {
thread_local LinkObserver* observer = nullptr;
} // namespace

// Returned by reference so that the caller can install or remove the observer, for its own thread
// only.
LinkObserver*& link_observer() { return observer; }

} // namespace kernel_detail

ENTITY* read_array(ENTITY* array[], ENTITY* encoded)
{
    const std::int32_t i = decode_save_index(encoded);
    if (i < 0) return nullptr;
    // With 5 records, index 4 is the last accepted and 5 is reported.
    if (std::size_t(i) >= kernel_detail::fixArraySize)
        sys_error(KERNEL_FILE_DAMAGED, "pointer $" + std::to_string(i) + " beyond the last record");
    return array[i];
}

// ---- Lists -----------------------------------------------------------------------------------

struct EntityIndex {
    std::unordered_map<const ENTITY*, int> where;
};

ENTITY_LIST::ENTITY_LIST() = default;
ENTITY_LIST::ENTITY_LIST(const ENTITY_LIST& other) : items_(other.items_) {}

ENTITY_LIST& ENTITY_LIST::operator=(const ENTITY_LIST& other)
{
    items_ = other.items_;
    // The index describes the replaced items, so it is dropped and built again when a checked add
    // needs it.
    index_.reset();
    cursor_ = 0;
    return *this;
}

ENTITY_LIST::~ENTITY_LIST() = default;

// Lists of a few entities are searched; longer ones keep an index.
constexpr int kListIndexFrom = 16;

void ENTITY_LIST::index()
{
    if (index_ || count() < kListIndexFrom) return;
    index_ = std::make_unique<EntityIndex>();
    index_->where.reserve(items_.size() * 2);
    // emplace keeps the first position of an entity that occurs twice, which is also what the
    // plain search in lookup returns.
    for (int i = 0; i < count(); ++i) index_->where.emplace(items_[std::size_t(i)], i);
}

int ENTITY_LIST::lookup(const ENTITY* entity) const
{
    if (index_) {
        auto it = index_->where.find(entity);
        return it == index_->where.end() ? -1 : it->second;
    }
    for (int i = 0; i < count(); ++i)
        if (items_[std::size_t(i)] == entity) return i;
    return -1;
}

// Returns the entity's position, or -1 for null. After unchecked adds of A, B and A at 0, 1 and 2,
// a checked add of A returns 0 and appends nothing.
int ENTITY_LIST::add(ENTITY* entity, logical check)
{
    if (!entity) return -1;
    if (check) {
        index();
        if (const int at = lookup(entity); at >= 0) return at;
    }
    items_.push_back(entity);
    const int at = count() - 1;
    if (index_) index_->where.emplace(entity, at);
    return at;
}

void ENTITY_LIST::add(const ENTITY_LIST& other, logical check)
{
    for (ENTITY* e : other.items_) add(e, check);
}

int ENTITY_LIST::remove(const ENTITY* entity)
{
    const int at = lookup(entity);
    if (at < 0) return -1;
    items_.erase(items_.begin() + at);
    // Every position after the removed one has shifted, so the index is no longer right.
    index_.reset();
    // Keeps a walk with next() in place: with the cursor at 3, removing item 1 moves it to 2,
    // which is the item that was due next.
    if (cursor_ > at) --cursor_;
    return at;
}

void ENTITY_LIST::clear()
{
    items_.clear();
    index_.reset();
    cursor_ = 0;
}

ENTITY* ENTITY_LIST::first()
{
    init();
    return next();
}

// Null entries are passed over, so a null result means the end. The list has a single cursor, so a
// nested walk over the same list disturbs the outer one.
ENTITY* ENTITY_LIST::next() const
{
    while (cursor_ < count()) {
        ENTITY* e = items_[std::size_t(cursor_++)];
        if (e) return e;
    }
    return nullptr;
}

// ---- Type table ------------------------------------------------------------------------------

restore_def* ENTITY_subclasses = nullptr;

namespace kernel_detail {

void register_kernel_types(std::vector<TypeEntry>& out);

namespace {

struct Hash {
    using is_transparent = void;
    // Together with is_transparent this lets find_type look up a string_view without building a
    // std::string.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct TypeTable {
    std::unordered_map<std::string, TypeEntry, Hash, std::equal_to<>> byName;
    std::map<const restore_def* const*, const restore_def*> listOwners; // subclass list -> its type
    std::map<const restore_def*, std::string> names;
    int nextNumber = FIRST_REGISTERED_TYPE;

    TypeTable()
    {
        std::vector<TypeEntry> builtins;
        register_kernel_types(builtins);
        for (auto& e : builtins) byName.emplace(e.fullName, e);
    }
};

TypeTable& table()
{
    // Built on first use, so restore_def objects constructed during static initialization find it
    // ready. Their constructor finishes building it first, so it is also destroyed after static
    // ones, whose destructors still use it.
    static TypeTable t;
    return t;
}

} // namespace

const TypeEntry* find_type(std::string_view fullName)
{
    auto& byName = table().byName;
    auto it = byName.find(fullName);
    return it == byName.end() ? nullptr : &it->second;
}

std::vector<const TypeEntry*> find_hosts(std::string_view fullName)
{
    std::vector<const TypeEntry*> hosts;
    // Drops leading parts one at a time, nearest base first: "cell2d-cell" tries "cell", and the
    // root "entity" is tried last. Only types marked opaque become hosts.
    for (std::size_t dash = fullName.find('-'); dash != std::string_view::npos; dash = fullName.find('-', dash + 1)) {
        const TypeEntry* e = find_type(fullName.substr(dash + 1));
        if (e && e->opaque) hosts.push_back(e);
    }
    if (const TypeEntry* root = find_type("entity"); root && root->opaque) hosts.push_back(root);
    return hosts;
}

const std::string* registered_full_name(std::string_view name, int level)
{
    // The table is keyed by full name, so finding a type by its own name and level takes a pass
    // over all entries.
    for (auto& [full, entry] : table().byName)
        if (entry.level == level && entry.ownName == name) return &entry.fullName;
    return nullptr;
}

} // namespace kernel_detail

restore_def::restore_def(restore_def*& parent_subclasses, const char* name, int* type_number,
                         ENTITY* (*restore)(), restore_def*& own_subclasses)
    : restore_(restore), ownSubclasses_(&own_subclasses), level_(1)
{
    auto& t = kernel_detail::table();
    fullName_ = name;
    if (&parent_subclasses != &ENTITY_subclasses) {
        // The parent is found by the address of its subclass list, so it has to be registered
        // first; otherwise the type keeps its bare name and level 1. With parent "ct-attrib" at
        // level 2, "cell_attrib" becomes "cell_attrib-ct-attrib" at level 3.
        auto owner = t.listOwners.find(&parent_subclasses);
        if (owner != t.listOwners.end()) {
            fullName_ += '-';
            fullName_ += owner->second->fullName_;
            level_ = owner->second->level_ + 1;
        }
    }
    t.listOwners[ownSubclasses_] = this;
    const int number = t.nextNumber++;
    if (type_number) *type_number = number;
    kernel_detail::TypeEntry entry;
    entry.fullName = fullName_;
    entry.ownName = name;
    entry.typeNumber = number;
    entry.level = level_;
    entry.restore = restore;
    // Assignment replaces an entry already under this name, a built-in one included.
    t.byName[fullName_] = entry;
}

restore_def::~restore_def()
{
    auto& t = kernel_detail::table();
    t.listOwners.erase(ownSubclasses_);
    t.byName.erase(fullName_);
}

// ---- Deletion --------------------------------------------------------------------------------

void KernelInternals::destroy(ENTITY* e)
{
    // Pool members belong to their pool, and a doomed entity is already queued, so neither is
    // taken again.
    if (!e || e->poolMember_ || e->doomed_) return;
    kernel_detail::Board* b = kernel_detail::current_board();
    // With no board, or for an entity created on the current one, deletion is immediate. Any other
    // entity is only marked doomed and queued, and its memory stays valid for now.
    if (!b || b->created.count(e)) {
        delete e;
        return;
    }
    e->change(e->doomed_, true);
    b->deferred.push_back(e);
}

namespace {

// Collects an entity's owned closure; uses of geometry outside it are given back, and geometry
// left without uses joins the closure.
struct ClosureVisitor final : LinkVisitor {
    std::uint32_t mark;
    std::vector<ENTITY*>* todo;
    void visit(ENTITY*& slot, LinkKind kind, FamilyMask) override
    {
        ENTITY* t = slot;
        // The mark test ends cycles and keeps an entity reached by two paths from being collected
        // twice.
        if (!t || t->mark_ == mark || t->pool_member() || KernelInternals::doomed(t)) return;
        if (owning(kind)) {
            t->mark_ = mark;
            todo->push_back(t);
        } else if (kind == LinkKind::Geom) {
            // Each Geom link gives back one use. A curve used twice from inside the closure goes
            // 2, 1, 0 and joins at the second visit; one also used elsewhere stays above 0 and
            // survives. Links that are neither owning nor Geom are left alone.
            KernelInternals::drop_use(t);
            if (t->use_count() <= 0) {
                t->mark_ = mark;
                todo->push_back(t);
            }
        }
    }
};

} // namespace

void KernelInternals::delete_closure(ENTITY* e) { delete_closures({e}); }

void KernelInternals::delete_closures(const std::vector<ENTITY*>& starts)
{
    // One list per thread, kept between calls: deleting a large body does not regrow it.
    static thread_local std::vector<ENTITY*> list;
    std::vector<ENTITY*> all;
    // Taking the buffer leaves the thread's list empty, so a call made while this one runs works
    // on its own storage.
    all.swap(list);
    all.clear();
    ClosureVisitor v;
    v.mark = kernel_detail::new_walk_mark();
    v.todo = &all;
    for (ENTITY* e : starts) {
        if (!e || e->poolMember_ || e->doomed_ || e->mark_ == v.mark) continue;
        e->mark_ = v.mark;
        all.push_back(e);
    }
    // Indexed because the visitor appends to the same vector as it goes, which would invalidate
    // iterators; the loop ends once no new entities turn up.
    for (std::size_t i = 0; i < all.size(); ++i) all[i]->links(v);
    // Starts only after all links have been visited, because destroy may free an entity that a
    // later visit would still have to read.
    for (ENTITY* x : all) destroy(x);
    all.clear();
    // The larger buffer is kept for the next call on this thread.
    if (list.capacity() < all.capacity()) list.swap(all);
}
