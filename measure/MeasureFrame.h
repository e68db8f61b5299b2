// What every measure shares: the two-point distance line, the dimension-line figures left in the
// cosmetic list, and the Measure menu's commands (with the pick frames and cosmetic arrows the
// measures use).
#pragma once
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "operations/picks/PickFrames.h"

#include <cstdint>
#include <initializer_list>

class SpTdrawPATH;
class SpTentARGitem;
class SpToper;
class SpTpickENTpt;
struct SpTcurvePICKframe;
struct SpTparallelRESULT;
struct SpTsurfacePICKframe;

// Message ids of the measures.
constexpr int32_t kMsgLocatedAt = 62658;
constexpr int32_t kMsgDistanceBetween = 62659;

// Locates the first two inputs of the operation's first argument and logs their distance; false
// (nothing logged) when the argument does not hold two.
bool reportTwoPointDistance(const SpToper& operation, double* first, double* second);

// The straight distance A to B with its extension lines along the unit offset u (across B - A).
void addAlignedDimensionLine(const double* A, const double* B, const double* u);
// The distance of B from A along the unit direction n, extension lines across n.
void addNormalDimensionLine(const double* A, const double* B, const double* n);

// Adds a marked point-pick argument of the given entity types.
void addMeasurePointPicks(SpToper& operation, int32_t maximum, int32_t prompt, std::initializer_list<int32_t> types);
// Input i of argument a as a pick point; null when it is not one.
SpTpickENTpt* measurePickPoint(const SpToper& operation, int32_t argument, int32_t i);
// The last input of argument a as a picked entity (whole or at a point); null when it is none.
const SpTentARGitem* lastPickedItem(const SpToper& operation, int32_t argument);
// Logs the string as an "[Error]:" line.
void logMeasureError(int32_t id);
// Frames the first two inputs of the first argument as surface picks; false, with the error
// naming the degenerate one, when either fails.
bool frameTwoSurfacePicks(const SpToper& operation, SpTsurfacePICKframe& A, SpTsurfacePICKframe& B);

// Frames the two surface picks, runs their parallel distance and moves the marker of a moved pick:
// the computation's code, -1 when a pick is degenerate.
int twoSurfacesParallelDistance(const SpToper& operation, SpTsurfacePICKframe& A, SpTsurfacePICKframe& B,
                                SpTparallelRESULT& result);
// Frames the first two inputs of the first argument as curve picks, with the error naming the
// degenerate one.
bool frameTwoCurvePicks(const SpToper& operation, SpTcurvePICKframe& A, SpTcurvePICKframe& B);
// Frames input 0 of the argument as a surface (error 62616) or curve pick (error 62628).
bool frameSurfacePick(const SpToper& operation, int32_t argument, SpTsurfacePICKframe& S, bool first);
bool frameCurvePick(const SpToper& operation, int32_t argument, SpTcurvePICKframe& C, bool first);
// The defined-plane argument, and the plane of its result as the first pick.
void addDefinedPlane(SpToper& operation);
bool frameDefinedPlane(const SpToper& operation, SpTsurfacePICKframe& plane);

// Registers the measures' commands and Clear Cosmetic Graphics (32915).
void registerMeasureCommands();
