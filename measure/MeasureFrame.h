// What every measure shares: where a picked point or vertex lies, the two-point distance line,
// the dimension-line figures left in the cosmetic list, and the Measure menu's commands.
#pragma once
#include <cstdint>

class SpTdrawPATH;
class SpTentARGitem;
class SpToper;

// Message ids of the measures.
constexpr int32_t kMsgLocatedAt = 62658;
constexpr int32_t kMsgDistanceBetween = 62659;

// World coordinates of a picked point entity, vertex or polygon vertex, through the path's
// transform when it has one; any other entity leaves point as it was.
void pickedPointLocation(const SpTentARGitem* item, const SpTdrawPATH* path, double* point);

// The instance path input i of argument a was picked under (null at the top level).
const SpTdrawPATH* pickedItemPath(const SpToper& operation, int32_t argument, int32_t i);

// Locates the first two inputs of the operation's first argument and logs their distance; false
// (nothing logged) when the argument does not hold two.
bool reportTwoPointDistance(const SpToper& operation, double* first, double* second);

// The unit view direction under the cursor; false without a view.
bool viewDirectionUnderCursor(double* direction);

// The straight distance A to B with its extension lines along the unit offset u (across B - A).
void addAlignedDimensionLine(const double* A, const double* B, const double* u);
// The distance of B from A along the unit direction n, extension lines across n.
void addNormalDimensionLine(const double* A, const double* B, const double* n);

// Registers the measures' commands and Clear Cosmetic Graphics (32915).
void registerMeasureCommands();
