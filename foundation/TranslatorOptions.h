// The translator options record `translatorOptions`: every translation choice that the readers
// and writers of all formats consult, with its defaults. It sits at the bottom so that the
// readers and the geometry share the one record.
#pragma once
#include <cstdint>

struct TranslatorOptions {
    // 0 as the file says, 1 model-space curves, 2 parameter-space curves.
    int32_t trimCurvePreference = 0;
    // 0 both, 1 model-space only, 2 parameter-space only.
    int32_t igesTrimCurvesWritten = 0;
    // 0 trimmed surfaces (IGES 144), 1 solids (IGES 186).
    int32_t igesSolidForm = 0;
    // 1 AP214, 0 AP203.
    uint8_t stepAp214 = 1;
    int32_t dimensionDigits = 2;
    int32_t textSize = 18;
    uint8_t writeAsSplines = 0;
    uint8_t acisAssemblyFormat = 0;
    uint8_t saaStructureOnly = 0;
    uint8_t importHiddenIges = 1;
    uint8_t igesTopTransformsAsLcs = 0;
    uint8_t generateLogFile = 0;
    int32_t xtWriteVersion = 15;
    uint8_t batchMode = 1;
    uint8_t acisMajorVersion = 16;
    uint8_t acisMinorVersion = 0;
    uint8_t keepBlanked = 1;
    uint8_t approximateAcisOffsets = 0;
    uint8_t writeDrawingsToSat = 1;
    uint8_t acisExactIntersectionCurves = 0;
    uint8_t layeredFiles = 0;
    uint8_t oneIgesTopAssembly = 1;
    uint8_t stepAlternativeStyle = 0;
    // 0 puts a VDA-FS PSET into a group.
    uint8_t vdaPsetApart = 1;
    uint8_t igesOrphans = 0;
    uint8_t stepRelatedGeometry = 1;
    uint8_t stitchOnImport = 0;
    uint8_t vrmlAssemblyWritten = 0;
    uint8_t vrmlAssemblyOnImport = 0;
    uint8_t vrmlSplineData = 0;
    uint8_t vrmlEdges = 0;
    uint8_t igesColorIndex = 0;
    uint8_t binaryStl = 0;
    // 100 to 125000, or -1 after an invalid batch value.
    int32_t maxControlPoints = 125000;
    int32_t vrmlWriteVersion = 2;
    uint8_t vrmlInMeters = 1;
    // 0 writes STEP names as UTF-16 strings.
    uint8_t stepPlainTextNames = 1;
    // Model units; -1 or 0: not set.
    double meshAccuracy = -1;
    // Radians; -1: not set.
    double meshAngle = -1;
    uint8_t igesLevelFunction = 1;
    // File type code of the batch output file.
    int32_t batchOutputType = 9;
    uint8_t logAcis = 0;
    // What the import under way learned about the system that wrote the file (0 to 17, see
    // the IGES Global section reader); reset after every import. 17 (Irit) keeps every kink
    // unfiltered; 1 (an "EAI STEP" originating system) changes trimming.
    int32_t sendingSystemCode = 0;
    // Debug option -ithOnlyAnalytic: the one face (in analysis order) whose surface is analysed; -2 off.
    int32_t ithOnlyAnalytic = -2;
    bool senderCompanionFlag = false;
};

extern TranslatorOptions translatorOptions;
