// The nodes the XT writer builds: each XT node class with the links a transmit file carries
// beyond what the reader keeps (node id, owner, chain neighbours), writing its own fields in the
// order of the file's schema; the attribute list and geometric owner nodes only a writer makes.
#pragma once
#include <cstdint>
#include <string>

#include "xt/SpTxtATTRIB.h"
#include "xt/SpTxtBSPLINE.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtTOPOLOGY.h"

// Edge and vertex tolerances below this are not written: the edge is exact.
inline constexpr double xtExactTolerance = 5e-9;

// What a written node points at besides the reader's fields; each class uses the ones its
// record has. holder: the node one level up (the region of a shell, the shell of a face, the
// face of a loop, the loop of a fin); front: a shell's first front face, a face's front shell.
struct XtOutLinks {
    int32_t nodeId = 0;
    // The schema version the file is written in (the list and definition records differ).
    int32_t version = 15;
    SpTxtENTITY* owner = nullptr;
    SpTxtENTITY* next = nullptr;
    SpTxtENTITY* previous = nullptr;
    SpTxtENTITY* geometricOwner = nullptr;
    SpTxtENTITY* holder = nullptr;
    SpTxtENTITY* front = nullptr;
    // A fin's next fin at the same vertex; an attribute's neighbours of the same definition.
    SpTxtENTITY* nextAtVertex = nullptr;
    SpTxtENTITY* nextOfType = nullptr;
    SpTxtENTITY* previousOfType = nullptr;
    // A vertex's tolerance (the edge keeps its own).
    double tolerance = 0;
    // An assembly's or instance's: the first instance placing it; the part's other instances.
    SpTxtENTITY* firstPlacing = nullptr;
};

// A writer node: the reader's class with the links; writeFields is given per class.
template <class Node>
class SpTxtOUT : public Node {
public:
    SpTxtOUT() { initialiseSense(); }
    void writeFields(SpTxtLN& writer) override;
    XtOutLinks links;

private:
    // Writer nodes start with sense '+' (the reader's -1 means "not given").
    void initialiseSense()
    {
        if constexpr (requires(Node& n) { n.sense; }) this->sense = 0;
    }
};

// The attribute list of a part: its blocks of attribute pointers and their entry count.
class SpTxtLIST : public SpTxtENTITY {
public:
    SpTxtLIST() : SpTxtENTITY(70) {}
    void writeFields(SpTxtLN& writer) override;
    XtOutLinks links;
    SpTxtENTITY* firstBlock = nullptr;
    SpTxtENTITY* lastBlock = nullptr;
    int32_t entryCount = 0;
};

// One owner of a shared geometry node, in the ring of that geometry's owners.
class SpTxtGEOMowner : public SpTxtENTITY {
public:
    SpTxtGEOMowner() : SpTxtENTITY(141) {}
    void writeFields(SpTxtLN& writer) override;
    SpTxtENTITY* owner = nullptr;
    SpTxtENTITY* next = this;
    SpTxtENTITY* previous = this;
    SpTxtENTITY* geometry = nullptr;
};

// An attribute definition with the properties the file gives: eight action codes, fourteen
// legal-owner flags and the field type (1 integer, 2 real, 3 character).
class SpTxtATTRdefOUT : public SpTxtATTRdef {
public:
    void writeFields(SpTxtLN& writer) override;
    XtOutLinks links;
    int32_t actions[8] = {};
    bool legalOwners[14] = {};
    int32_t fieldType = 2;
};

#define QVX_XT_OUT(Node) template <> void SpTxtOUT<Node>::writeFields(SpTxtLN& writer);
QVX_XT_OUT(SpTxtASSEMBLY)
QVX_XT_OUT(SpTxtINSTANCE)
QVX_XT_OUT(SpTxtXFORM)
QVX_XT_OUT(SpTxtBODY)
QVX_XT_OUT(SpTxtREGION)
QVX_XT_OUT(SpTxtSHELL)
QVX_XT_OUT(SpTxtFACE)
QVX_XT_OUT(SpTxtLOOP)
QVX_XT_OUT(SpTxtHEDGE)
QVX_XT_OUT(SpTxtEDGE)
QVX_XT_OUT(SpTxtVERTEX)
QVX_XT_OUT(SpTxtPOINT)
QVX_XT_OUT(SpTxtLINE)
QVX_XT_OUT(SpTxtCIRCLE)
QVX_XT_OUT(SpTxtELLIPSE)
QVX_XT_OUT(SpTxtTRIMcrv)
QVX_XT_OUT(SpTxtBcrv)
QVX_XT_OUT(SpTxtSPcrv)
QVX_XT_OUT(SpTxtPLANE)
QVX_XT_OUT(SpTxtCYLINDER)
QVX_XT_OUT(SpTxtCONE)
QVX_XT_OUT(SpTxtSPHERE)
QVX_XT_OUT(SpTxtTORUS)
QVX_XT_OUT(SpTxtOFFSET)
QVX_XT_OUT(SpTxtBsurf)
QVX_XT_OUT(SpTxtNURBScrv)
QVX_XT_OUT(SpTxtNURBSsrf)
QVX_XT_OUT(SpTxtBvertices)
QVX_XT_OUT(SpTxtKNOTmult)
QVX_XT_OUT(SpTxtKNOTset)
QVX_XT_OUT(SpTxtPTRlstBLOCK)
QVX_XT_OUT(SpTxtATTdefID)
QVX_XT_OUT(SpTxtATTRIB)
QVX_XT_OUT(SpTxtINTvalues)
QVX_XT_OUT(SpTxtREALvalues)
QVX_XT_OUT(SpTxtCHARvalues)
#undef QVX_XT_OUT

// The characters of a character-values field as the file carries them: backslash, line feed,
// carriage return and zero escaped (the reader drops raw line breaks and zeros).
std::string escapeXtCharacters(const char* text, int32_t n);

// The writer links of a writer surface node (plane, cylinder, cone, sphere, torus, offset or
// B-surface).
XtOutLinks& xtSurfaceLinks(SpTxtSURFACE& surface);
