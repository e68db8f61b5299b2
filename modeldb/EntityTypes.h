// Entity type codes and their type names: the current table, the two older numberings of
// native files with their maps to the current codes, and the per-code classification tests.
#pragma once
#include <cstdint>

enum SpTdbTYPE : int32_t {
    kTypeNone = 0,
    kTypeCurve = 1,
    kTypeSurface = 2,
    kTypePoint = 3,
    kTypeNoteSym = 4,
    kTypeMarkup = 5,
    kTypeDimension = 6,
    kTypeWitCtrLn = 7,
    kTypeLnLeader = 8,
    kTypeSection = 9,
    kTypeDrawing = 10,
    kTypeBody = 11,
    kTypeAssembly = 12,
    kTypeCompCrv = 13,
    kTypeLcs = 14,
    kTypePolygon = 15,
    kTypeGroup = 17,
    kTypeIGroup = 18,
    kTypeNurbsCrv = 19,
    kTypeNurbsSrf = 20,
    kTypeShell = 21,
    kTypeFace = 22,
    kTypeEdge = 23,
    kTypeEdgeuse = 24,
    kTypeLoop = 25,
    kTypeVertex = 26,
    kTypeNoType = 27,
};

constexpr int32_t kTypeTableSize = 28;   // codes 0 to 27 ("NoType" ends every table)
constexpr int32_t kDimensionSubtypes = 6; // angular, diameter, linear, ordinate, point, radius

// A type-name table: names indexed by type code, ending with "NoType".
struct SpTtypeNAMEtable {
    const char* const* names;
    int32_t size;
};

// The current table and the tables of native files of version 100 and earlier, and of 110.
extern const SpTtypeNAMEtable entityTypeNames;
extern const SpTtypeNAMEtable entityTypeNamesV100;
extern const SpTtypeNAMEtable entityTypeNamesV110;

// The type name of a current code ("" outside the table).
const char* typeNameOf(int32_t code);

// File code -> current code for a native file of the given version; 0 (no entity) for codes
// outside the file's table.
int32_t mapFileTypeCode(int32_t fileVersion, int32_t fileCode);
// The table that seeds the registry of a model read from a file of that version.
const SpTtypeNAMEtable& typeNamesForVersion(int32_t fileVersion);

// True for codes that name a class (1 to 15 except 16, 17 to 26).
bool isEntityTypeCode(int32_t code);
bool isTopTypeCode(int32_t code);
// Every code except the area-like ones (2, 11, 12, 15, 20, 22).
bool isWireframeType(int32_t code);
