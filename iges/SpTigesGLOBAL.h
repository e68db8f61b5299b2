// The Global section of an IGES file (SpTigesGLOBAL) and the recognition of the system that
// wrote it, which sets the sending-system code of the translator options.
#pragma once
#include <cstdint>

#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTstr.h"

class SpTdbMODEL;
class SpTigesLN;

// Sending-system codes that the IGES reader sets.
enum SpTigesSENDER : int32_t {
    senderNone = 0,
    senderCatia = 2,
    senderCatiaV5 = 3,
    senderUgsNx = 4,
    senderMechanicalDesktop = 5,
    senderProEngineer = 6,
    senderSolidWorks = 7,
    senderBcat = 9,
    senderXplusGeneric = 10,
    senderPariges = 11,
    senderSolidDesigner = 12,
    sender3dInterop = 13,
    senderXplusAcis = 14,
    senderSchott = 15,
    senderMegacad = 16,
    senderIrit = 17,
};

class SpTigesGLOBAL {
public:
    void read(SpTigesLN& reader);
    // The G lines, from sequence number 1.
    void write(SpTigesLN& writer) const;
    // The values written for the model into the file at outputPath.
    void initForWriting(const char16_t* outputPath, SpTdbMODEL* model);
    void units(SpTlengthUNITS& out) const;
    void setUnitsFrom(SpTlengthUNITS& modelUnits);
    // Sets the sending-system code and its companion flag from parameters 5 and 6.
    static void detectSendingSystem(const SpTstr& nativeSystem, const SpTstr& preprocessor);
    // Whether parameters 5 and 6 say this program wrote the file.
    bool isOwnFile() const;
    // Parameter 5 names a BCAT system: that code wins over every other rule.
    bool isBcat() const;

    char parameterDelimiter = ',';
    char recordDelimiter = ';';
    SpTstr senderProduct;
    SpTwstr fileName;
    SpTstr nativeSystem;
    SpTstr preprocessorVersion;
    int32_t integerBits = 32;
    int32_t singlePowerMax = 38;
    int32_t singleDigits = 7;
    int32_t doublePowerMax = 38;
    int32_t doubleDigits = 15;
    SpTstr receiverProduct{"NONE"};
    // A Global section that ends before parameter 13, 19 or 20 leaves neutral values: a unit
    // scale, no closure distance and no model size (the size scale then falls back to 1).
    double modelScale = 1.0;
    int32_t unitFlag = 1;
    SpTstr unitName{"INCH"};
    int32_t lineWeightGradations = 1;
    double maxLineWeight = 1.0;
    SpTstr fileDate;
    double minResolution = 0.0;
    double maxCoordinate = 0.0;
    SpTstr author;
    SpTstr organization;
    int32_t versionFlag = 10;
    int32_t draftingStandard = 1;
    SpTstr modelDate;
};
