// The data behind a hole list: one entry per hole of a body (SpTholeLISTentry), each with its
// axis and one row per section (SpTholeSTEProw: point, radius, depth, taper and the marks of
// values that may not be exact), built from a body's holes or from a stored hole table; and the
// tables made from a list.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "modeldb/SpTdrawPATH.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SpTahole;
class SpTdbBODY;
class SpTdbFACE;
class SpTholeOPTIONS;
class SpTholeTABLE;
class SpTtolerances;

enum SpTholeROWflags : int32_t {
    kRowPointInexact = 1,
    kRowRadiusInexact = 2,
    kRowDepthInexact = 4,
    kRowNoTaper = 8,
};

struct SpTholeSTEProw {
    double point[3] = {0, 0, 0};
    double radius = 0;
    double depth = 0;
    double taper = 0;
    int32_t flags = 0;
    // "[(x,y,z),radius,depth,taper]" with a star after each value that may not be exact and in
    // place of a torus's taper; digits < 0 takes the dimension digits setting. The point is given
    // in the active coordinate system; numbers in the C locale.
    std::string text(int32_t digits = -1) const;
};

class SpTholeLISTentry {
public:
    // "(x,y,z)" of the axis in the active coordinate system (rotation only).
    std::string axisText(int32_t digits = -1) const;

    SpTwstr note;
    double axis[3] = {0, 0, 1};
    std::vector<SpTholeSTEProw> steps;
    uint8_t selected = 0;
    int32_t id = 0;
    int32_t position = 0;
    uint8_t reversed = 0;
};

class SpTholeLISTdata {
public:
    SpTholeLISTdata() = default;
    ~SpTholeLISTdata();
    SpTholeLISTdata(const SpTholeLISTdata&) = delete;
    SpTholeLISTdata& operator=(const SpTholeLISTdata&) = delete;

    // Searches the body's holes, keeps those the options pass and makes their entries, IDs from 1.
    void buildFromBody(SpTdbBODY* body, const SpTholeOPTIONS& options, SpTtolerances& tol);
    // The holes the table's rows name, in row order; a row whose face is gone or in no hole is
    // logged and skipped, and so is a row whose hole another row already listed.
    void loadTable(const SpTholeTABLE& table, SpTtolerances& tol);
    void removeEntry(int32_t index);
    // The first hole that has the face, -1 when none.
    int32_t entryOfFace(const SpTdbFACE* face) const;

    std::vector<std::unique_ptr<SpTholeLISTentry>> entries;
    // The occurrence of the body the list was made for; null at the top level.
    SpTrefHOLDER<SpTdrawPATH> path;
    SpTdbBODY* body = nullptr;
    SpTbasicARRAY<SpTahole*> holes{5};
    SpTrefARRAY<SpTdbFACE> faces{5};

private:
    void collectFaces();
};

// A table named so with one row per listed hole (the caller adds it to the body); refilling
// empties the rows first.
SpTholeTABLE* makeHoleTable(const char16_t* name, const SpTholeLISTdata& list);
void refillHoleTable(SpTholeTABLE& table, const char16_t* name, const SpTholeLISTdata& list);
