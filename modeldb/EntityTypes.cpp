// Entity type codes and type names, current and older native numberings.
#include "modeldb/EntityTypes.h"

namespace {

const char* const kCurrentNames[kTypeTableSize] = {
    "",       "Curve",   "Surface", "Point",    "NoteSym",  "Markup", "Dimen",
    "WitCtrLn", "LnLeader", "Section", "Drawing", "Body", "Assembly", "CompCrv",
    "Lcs",    "Polygon", "",        "Group",    "IGroup",   "nurbsCrv", "nurbsSrf",
    "Shell",  "Face",    "Edge",    "Edgeuse",  "Loop",     "Vertex", "NoType"};

// Version 100 and earlier: no "Lcs", no "Polygon".
const char* const kV100Names[26] = {
    "",       "Curve",   "Surface", "Point",    "NoteSym",  "Markup", "Dimen",
    "WitCtrLn", "LnLeader", "Section", "Drawing", "Body", "Assembly", "CompCrv",
    "",       "Group",   "IGroup",  "nurbsCrv", "nurbsSrf", "Shell",  "Face",
    "Edge",   "Edgeuse", "Loop",    "Vertex",   "NoType"};

// Version 110: "Lcs" at 14, no "Polygon".
const char* const kV110Names[27] = {
    "",       "Curve",   "Surface", "Point",    "NoteSym",  "Markup", "Dimen",
    "WitCtrLn", "LnLeader", "Section", "Drawing", "Body", "Assembly", "CompCrv",
    "Lcs",    "",        "Group",   "IGroup",   "nurbsCrv", "nurbsSrf", "Shell",
    "Face",   "Edge",    "Edgeuse", "Loop",     "Vertex",   "NoType"};

} // namespace

const SpTtypeNAMEtable entityTypeNames{kCurrentNames, kTypeTableSize};
const SpTtypeNAMEtable entityTypeNamesV100{kV100Names, 26};
const SpTtypeNAMEtable entityTypeNamesV110{kV110Names, 27};

const char* typeNameOf(int32_t code)
{
    if (code < 0 || code >= kTypeTableSize) return "";
    return kCurrentNames[code];
}

int32_t mapFileTypeCode(int32_t fileVersion, int32_t fileCode)
{
    const SpTtypeNAMEtable& table = typeNamesForVersion(fileVersion);
    if (fileCode <= 0 || fileCode >= table.size - 1) return kTypeNone;
    if (fileCode <= kTypeCompCrv || table.size == kTypeTableSize) return fileCode;
    if (table.size == 26) return fileCode == 14 ? kTypeNone : fileCode + 2;
    // version 110
    if (fileCode == 14) return kTypeLcs;
    if (fileCode == 15) return kTypeNone;
    return fileCode + 1;
}

const SpTtypeNAMEtable& typeNamesForVersion(int32_t fileVersion)
{
    if (fileVersion <= 100) return entityTypeNamesV100;
    if (fileVersion == 110) return entityTypeNamesV110;
    return entityTypeNames;
}

bool isEntityTypeCode(int32_t code)
{
    return code >= 1 && code <= kTypeVertex && code != 16;
}

bool isTopTypeCode(int32_t code)
{
    return (code >= 1 && code <= kTypePolygon) || code == kTypeGroup;
}

bool isWireframeType(int32_t code)
{
    switch (code) {
    case kTypeSurface: case kTypeBody: case kTypeAssembly:
    case kTypePolygon: case kTypeNurbsSrf: case kTypeFace:
        return false;
    default:
        return true;
    }
}
