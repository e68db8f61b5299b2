// The batch options record of one batch run: every choice the command line can make, with the
// values a run starts from.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"

#include <cstdint>

// The progress pipe handle that names no pipe.
constexpr uint64_t kNoPipeHandle = ~uint64_t(0);

struct BatchOptions {
    SpTwstr programFolder;
    SpTbasicARRAY<SpTwstr> inputFiles{10};
    SpTwstr outputFile;
    double samePointTolerance = -1;
    double computationTolerance = -1;
    uint8_t writeIgesSolids = 0;
    uint8_t stepAp214 = 1;
    uint8_t writeAsSplines = 0;
    uint8_t acisAssemblyFormat = 0;
    double acisWriteVersion = 31.0;
    uint8_t saaStructureOnly = 0;
    uint8_t importHiddenIges = 1;
    uint8_t keepBlanked = 1;
    uint8_t writeDrawingsToSat = 0;
    uint8_t acisExactIntersectionCurves = 0;
    uint8_t approximateAcisOffsets = 0;
    uint8_t layeredFiles = 0;
    uint8_t oneIgesTopAssembly = 1;
    uint8_t igesTopTransformsAsLcs = 0;
    uint8_t stepAlternativeStyle = 0;
    uint8_t vdaPsetIntoGroup = 0;
    uint8_t igesOrphans = 0;
    uint8_t igesColorIndex = 0;
    uint8_t igesLevelFunction = 1;
    uint8_t stepRelatedGeometry = 1;
    uint8_t stitchOnImport = 0;
    uint8_t vrmlAssemblyWritten = 0;
    uint8_t vrmlSplineData = 0;
    uint8_t vrmlEdges = 0;
    uint8_t logAcis = 0;
    uint8_t binaryStl = 0;
    uint8_t stepPlainTextNames = 1;
    uint8_t vrmlInMeters = 0;
    int32_t trimCurvePreference = 0;
    int32_t igesTrimCurvesWritten = 0;
    int32_t exportLengthUnits = -1;
    int32_t xtWriteVersion = 15;
    SpTwstr applicationName;
    SpTwstr author;
    SpTwstr authorOrganization;
    int32_t maxControlPoints = 125000;
    uint64_t progressPipeHandle = kNoPipeHandle;
    double curveExportTolerance = -1;
    double meshAccuracy = -1;
    double relativeMeshAccuracy = -1;
    double meshAngleDegrees = -1;
    int32_t analyticTestFace = -2;
};
