// Cells: a lump split into 2-D cells (sets of faces) and 3-D cells (sets of shells of faces), held
// by the lump's ATTRIB_CELL. A cell face (CFACE) names a face of the lump with the side the cell
// takes; cells never own faces, so a lump reads and deletes the same with or without them.
//
// Records: "cell_attrib-ct-attrib" (attribute fields, first cell), "cell" (next cell, lump),
// "cell2d-cell" (first cell face), "cell3d-cell" (first cell shell), "cshell" (next, first cell
// face, cell) and "cface" (next, face, sense, owning cell or cell shell). Fields a file holds past
// these are kept as read.
#pragma once
#include "platform/kernel/Attributes.h"
#include "platform/kernel/Topology.h"

class CELL;
class CSHELL;
class CFACE;

class ATTRIB_CT : public ATTRIB {
public:
    explicit ATTRIB_CT(ENTITY* owner = nullptr) : ATTRIB(owner) {}
    int identity(int level = 0) const override;
    const char* type_name() const override { return "ct-attrib"; }
};

// Owns the chain of cells of its lump.
class ATTRIB_CELL : public ATTRIB_CT {
public:
    ATTRIB_CELL() = default;
    ATTRIB_CELL(LUMP* owner, CELL* cell);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "cell_attrib-ct-attrib"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    CELL* cell() const;
    void set_cell(CELL* cell);

private:
    ENTITY* cell_ = nullptr;
};

class CELL : public ENTITY {
public:
    int identity(int level = 0) const override;
    const char* type_name() const override { return "cell"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    CELL* next() const;
    LUMP* lump() const;
    void set_next(CELL* next);
    void set_lump(LUMP* lump);

protected:
    CELL(CELL* next, LUMP* lump);
    CELL() = default;

private:
    ENTITY* next_ = nullptr;
    ENTITY* lump_ = nullptr;
};

// A cell of faces without a volume.
class CELL2D : public CELL {
public:
    CELL2D() = default;
    CELL2D(CFACE* cface, CELL* next, LUMP* lump);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "cell2d-cell"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    CFACE* cface() const;
    void set_cface(CFACE* cface);

private:
    ENTITY* cface_ = nullptr;
};

// A cell of volume bounded by one or more cell shells.
class CELL3D : public CELL {
public:
    CELL3D() = default;
    CELL3D(CSHELL* cshell, CELL* next, LUMP* lump);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "cell3d-cell"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    CSHELL* cshell() const;
    void set_cshell(CSHELL* cshell);

private:
    ENTITY* cshell_ = nullptr;
};

class CSHELL : public ENTITY {
public:
    CSHELL() = default;
    CSHELL(CFACE* cface, CSHELL* next, CELL3D* cell);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "cshell"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    CSHELL* next() const;
    CFACE* cface() const;
    CELL3D* cell() const;
    void set_next(CSHELL* next);
    void set_cface(CFACE* cface);
    void set_cell(CELL3D* cell);

private:
    ENTITY* next_ = nullptr;
    ENTITY* cface_ = nullptr;
    ENTITY* cell_ = nullptr;
};

// One side of a face taken by a cell: forward is the side the face's normal points away from.
class CFACE : public ENTITY {
public:
    CFACE() = default;
    CFACE(FACE* face, REVBIT sense, CFACE* next);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "cface"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    CFACE* next() const;
    FACE* face() const;
    REVBIT sense() const { return sense_; }
    // The 2-D cell or the cell shell that holds it.
    ENTITY* owner() const { return owner_; }
    void set_next(CFACE* next);
    void set_owner(ENTITY* owner);

private:
    ENTITY* next_ = nullptr;
    ENTITY* face_ = nullptr;
    ENTITY* owner_ = nullptr;
    REVBIT sense_ = FORWARD;
};

// The cells of a lump in chain order (empty when it has no cell attribute), and the faces a cell
// takes, each once, in the order its cell faces name them.
ENTITY_LIST cells_of(const LUMP* lump);
ENTITY_LIST cell_faces(const CELL* cell);
