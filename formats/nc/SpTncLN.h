// NC part programs in word-address G-code read as curves: rapid and feed runs as polylines,
// circular moves as arcs or helices, drilling cycles as up-and-down polylines, each with the block
// it came from ("NcEnt") and the colour of its kind of move.
#pragma once
#include "foundation/SpTgenLIST.h"

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

class SpTdbMODEL;
class SpTdbTOPent;
class SpTgeomBSPLcrv;

// The reader's state over one program.
class SpTncLN {
public:
    explicit SpTncLN(SpTdbMODEL* model);

    // Every block of the program, one a line; false when a G word had no number (the curves are
    // made all the same).
    bool parseNcBlocks(std::istream& in);
    bool parseNcBlocks(std::string_view text);

    // The curves made, in order; the caller takes them.
    std::vector<SpTdbTOPent*> curves;

    int32_t previousMode = -1;
    int32_t motionMode = -1;
    int32_t distanceMode = 90;
    // 0 none given (the centre words choose the arc's axis), else 17, 18 or 19.
    int32_t plane = 0;
    double cycleDepth = 0.0;
    int32_t blockNumber = -1;
    int32_t firstBlock = -1;
    std::vector<double> pending{0.0, 0.0, 0.0};
    double unitFactor = 1.0;

private:
    void parseBlock(std::string_view line);
    void processNcMotion(double* point, const double* centre);
    void makeNcArc(const double* end, const double* centre);
    void makeNcDrillCycle(const double* point);
    void flushNcPolyline(int32_t block, int32_t mode);
    void addCurve(SpTgeomBSPLcrv* curve, int32_t block, int32_t color);
    const double* current() const { return pending.data() + pending.size() - 3; }
    void restartAt(const double* point);

    SpTdbMODEL* m_model;
    // X, Y, Z, I, J, K: modal values and whether the block gave each.
    double m_words[6] = {0, 0, 0, 0, 0, 0};
    bool m_given[6] = {false, false, false, false, false, false};
    int32_t m_lineCount = 0;
    bool m_ok = true;
};

// Reads the program into the model; false when it cannot be opened or a G word lacks its number
// (nothing is added then). The new curves go into results.
bool readNcFile(SpTdbMODEL* model, const char16_t* path, SpTgenLIST<SpTdbTOPent*>& results);

// Heights along the axis (0 x, 1 y, 2 z) from a at the first control point to b at the last, in
// proportion to the control polygon's length so far.
void distributeHelixHeight(SpTgeomBSPLcrv& curve, int axis, double a, double b);
