// The kernel's entity base, its type numbers and identity rules, the entity list, the restore
// table of entity types (restore_def), and the record kept for entity types the kernel does not
// know. Topology, geometry, attributes and groups derive from ENTITY in their own files.
//
// Ownership: an entity owns what its owning links reach (a body its lumps, a face its loops, every
// entity its attributes); geometry (points, curves, surfaces, transforms) is shared and counted by
// the topology that uses it. api_del_entity deletes an entity with everything it owns and the
// geometry no longer used.
#pragma once
#include "platform/kernel/KernelOutcome.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class ENTITY;
class ATTRIB;
class ENTITY_LIST;
struct EntityExtra;
struct EntityAnchor;
struct RestorePool;

// Type numbers answered by identity(level).
enum KernelTypeNumber : int {
    ENTITY_TYPE = 1,
    BODY_TYPE,
    LUMP_TYPE,
    SHELL_TYPE,
    SUBSHELL_TYPE,
    FACE_TYPE,
    LOOP_TYPE,
    COEDGE_TYPE,
    EDGE_TYPE,
    VERTEX_TYPE,
    WIRE_TYPE,
    APOINT_TYPE,
    SURFACE_TYPE,
    PLANE_TYPE,
    CONE_TYPE,
    SPHERE_TYPE,
    TORUS_TYPE,
    SPLINE_TYPE,
    CURVE_TYPE,
    STRAIGHT_TYPE,
    ELLIPSE_TYPE,
    HELIX_TYPE,
    INTCURVE_TYPE,
    PCURVE_TYPE,
    TRANSFORM_TYPE,
    WCS_TYPE,
    SPACOLLECTION_TYPE,
    SPAGROUP_TYPE,
    CELL_TYPE,
    CELL2D_TYPE,
    CELL3D_TYPE,
    CSHELL_TYPE,
    CFACE_TYPE,
    ATTRIB_TYPE,
    ATTRIB_ST_TYPE,
    ATTRIB_RGB_TYPE,
    ATTRIB_TSL_TYPE,
    ATTRIB_COL_TYPE,
    ATTRIB_GENERIC_TYPE,
    ATTRIB_GEN_NAME_TYPE,
    ATTRIB_GEN_INTEGER_TYPE,
    ATTRIB_GEN_STRING_TYPE,
    ATTRIB_GEN_WSTRING_TYPE,
    ATTRIB_GEN_POINTER_TYPE,
    ATTRIB_CT_TYPE,
    ATTRIB_CELL_TYPE,
    // A record of a type the kernel does not know, at the level below its known base.
    UNKNOWN_ENTITY_TYPE,
    // Types registered with restore_def get numbers from here on.
    FIRST_REGISTERED_TYPE = 1000,
};

// Why a scan or pointer fix-up runs.
enum SCAN_TYPE { SCAN_COPY, SCAN_DELETE, SCAN_SAVE, SCAN_RESTORE };

// The links of an entity, as the kernel's walks see them. The owning kinds say too whether the
// link starts or continues a chain (lumps of a body, faces of a shell, attributes of an entity)
// or a ring (coedges of a loop), which a restore checks: every element is reached once.
enum class LinkKind : unsigned char {
    Own,      // the entity owns the target (deleted with it)
    Head,     // owns the first element of a chain that must end
    Next,     // owns the next element of such a chain
    RingHead, // owns an element of a ring
    RingNext, // owns the next element of a ring
    Geom,     // counted use of shared geometry
    Up,       // back link to an owner
    Peer,     // other link (group members)
    Partner,  // the next coedge of an edge's partner ring
};
constexpr bool owning(LinkKind k)
{
    return k == LinkKind::Own || k == LinkKind::Head || k == LinkKind::Next || k == LinkKind::RingHead
           || k == LinkKind::RingNext;
}

// Which level-1 types a link may point at: one bit per type number below 32, or any.
using FamilyMask = std::uint64_t;
constexpr FamilyMask FAMILY_ANY = ~FamilyMask(0);
constexpr FamilyMask family_of(int level1Type) { return FamilyMask(1) << level1Type; }

class LinkVisitor {
public:
    virtual void visit(ENTITY*& slot, LinkKind kind, FamilyMask family) = 0;

protected:
    ~LinkVisitor() = default;
};

class ENTITY {
public:
    ENTITY();
    virtual ~ENTITY();
    ENTITY(const ENTITY&) = delete;
    ENTITY& operator=(const ENTITY&) = delete;
    // Entities come from the kernel's pools: files hold millions of small records.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    // Level 0 (and the class's own level) give the class's type number, a lower positive level
    // the base's at that level, a negative level asks the base with level + 1, a higher level -1.
    virtual int identity(int level = 0) const;
    // The full type name as files write it ("plane-surface").
    virtual const char* type_name() const;

    // Writes the whole record: type name, then save_common.
    virtual void save() const;
    // Writes the fields of this class after its base's.
    virtual void save_common() const;
    // Reads what save_common wrote.
    virtual void restore_common();
    // Turns the save indices that read_ptr gave into entities (read_array).
    virtual void fix_pointers(ENTITY* array[], SCAN_TYPE reason);
    // Adds the entities this one refers to, so that a save writes them too.
    virtual void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_SAVE, logical dpcpy_skip = 0) const;
    // Deletes this entity alone (its attributes go with it).
    virtual void lose();
    // False for entities that are never written to files (pointer attributes).
    virtual bool savable() const { return true; }

    ATTRIB* attrib() const;
    void set_attrib(ATTRIB* first);

    // Every pointer of the entity with what it means; the restore check, deletion, the save scan
    // and the API block all walk these.
    virtual void links(LinkVisitor& visitor);

    // Counted uses of shared geometry (topology links to it).
    int use_count() const { return useCount_; }
    void add_use();
    void remove_use();
    // Opaque records read from a file that other records point at live as long as their readers.
    bool pool_member() const { return poolMember_; }
    bool is_opaque() const;

    // Internals shared by the kernel's files.
    EntityExtra& extra();
    EntityExtra* extra_if() const { return extra_.get(); }
    // Tokens kept as read beside the extra (a subtype's tail, a record that did not read): their
    // pointers are resolved, followed and saved as the extra's are.
    virtual void kept_tokens(std::vector<EntityExtra*>& out) const { (void)out; }
    std::uint32_t mark_ = 0;
    std::int32_t saveIndex_ = -1;

protected:
    // Changes a field of this entity, recorded by an open API block.
    template <class T>
    void change(T& field, const T& value);
    // A link to geometry: counts the use of the new target and drops the old one.
    void change_geom(ENTITY*& slot, ENTITY* value);
    void keep_pool_of(const ENTITY* target);

    ENTITY* attrib_ = nullptr;
    std::int32_t useCount_ = 0;
    bool poolMember_ = false;
    bool doomed_ = false;
    std::unique_ptr<EntityExtra> extra_;

    friend struct KernelInternals;
};

// Opaque data of a record read from a file: tokens the kernel keeps without knowing their meaning
// (a whole unknown record, or fields a newer file version added after the ones read), in a small
// tagged byte form, with the entities they point at held weakly.
struct EntityExtra {
    std::vector<std::shared_ptr<RestorePool>> pools; // opaque records this entity points at
    std::shared_ptr<EntityAnchor> anchor;  // weak target of other records' opaque pointers
    std::string raw;                       // tagged tokens
    std::vector<std::weak_ptr<EntityAnchor>> rawRefs;
    std::vector<std::int32_t> rawIndices;  // pointer indices until the restore resolves them
    std::string typeName;                  // full type name of an unknown record
    int rawVersion = 0;                    // file version the tokens were read at
    bool rawBinary = false;                // read from SAB
};

struct EntityAnchor {
    ENTITY* entity = nullptr;
};

// Opaque records of one restore that other records point at; deleted with the last holder.
struct RestorePool {
    std::vector<ENTITY*> members;
    ~RestorePool();
};

// A list of entities in insertion order, with the init/next walk.
class ENTITY_LIST {
public:
    ENTITY_LIST();
    ENTITY_LIST(const ENTITY_LIST& other);
    ENTITY_LIST& operator=(const ENTITY_LIST& other);
    ~ENTITY_LIST();
    // Appends the entity (not null); with check, an entity already listed is not added again.
    // Returns its index.
    int add(ENTITY* entity, logical check = 1);
    void add(const ENTITY_LIST& other, logical check = 1);
    int lookup(const ENTITY* entity) const;
    int remove(const ENTITY* entity);
    void clear();
    int count() const { return static_cast<int>(items_.size()); }
    int iteration_count() const { return count(); }
    ENTITY* operator[](int i) const { return i >= 0 && i < count() ? items_[i] : nullptr; }
    ENTITY* first();
    void init() const { cursor_ = 0; }
    ENTITY* next() const;

private:
    void index();
    std::vector<ENTITY*> items_;
    mutable int cursor_ = 0;
    std::unique_ptr<struct EntityIndex> index_;
};

// An entry of the kernel's restore table. The entry of a type derived straight from ENTITY hangs
// on ENTITY_subclasses; the type's number is written to *type_number. Entries live until exit.
class restore_def {
public:
    restore_def(restore_def*& parent_subclasses, const char* name, int* type_number,
                ENTITY* (*restore)(), restore_def*& own_subclasses);
    ~restore_def();
    restore_def(const restore_def&) = delete;
    restore_def& operator=(const restore_def&) = delete;
    const std::string& full_name() const { return fullName_; }
    ENTITY* (*restore_function() const)() { return restore_; }
    int level() const { return level_; }

private:
    std::string fullName_;
    ENTITY* (*restore_)();
    restore_def** ownSubclasses_;
    int level_;
};

extern restore_def* ENTITY_subclasses;

// The entity behind a save index that read_ptr gave, within the array being fixed; null for
// none and for an index outside the array.
ENTITY* read_array(ENTITY* array[], ENTITY* encoded);

// Turns a restored index into the pointer form read_ptr hands out, and back.
ENTITY* encode_save_index(std::int32_t index);
std::int32_t decode_save_index(const ENTITY* encoded);

namespace kernel_detail {

// Derivation for identity(): the class's own type at its level, otherwise the base's answer.
template <class Base>
int derived_identity(const Base* self, int level, int ownType, int ownLevel)
{
    if (level == 0 || level == ownLevel) return ownType;
    if (level < 0) return self->Base::identity(level + 1);
    if (level > ownLevel) return -1;
    return self->Base::identity(level);
}

// Board hooks used by ENTITY::change: whether a change of this entity must be recorded, and the
// recording itself.
bool must_record(const ENTITY* entity);
void record_undo(void* field, const void* old, std::size_t size);
void record_undo_fn(std::function<void()> undo);

} // namespace kernel_detail

template <class T>
void ENTITY::change(T& field, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "changes of other fields record their own undo");
    if (kernel_detail::must_record(this)) kernel_detail::record_undo(&field, &field, sizeof(T));
    field = value;
}

// The record of a type the kernel does not know: its known base reads its own fields and keeps
// the rest of the record. Its identity below the base is UNKNOWN_ENTITY_TYPE and its type name is
// the one the file gave.
template <class Base, int BaseLevel>
class Opaque : public Base {
public:
    int identity(int level = 0) const override
    {
        return kernel_detail::derived_identity<Base>(this, level, UNKNOWN_ENTITY_TYPE, BaseLevel + 1);
    }
    const char* type_name() const override
    {
        const EntityExtra* e = this->extra_if();
        return e && !e->typeName.empty() ? e->typeName.c_str() : Base::type_name();
    }
};
