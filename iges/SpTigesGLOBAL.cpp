// Reading the Global section, its units and the sending-system recognition.
#include "iges/SpTigesGLOBAL.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/CodePage.h"
#include "foundation/FileDate.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "iges/SpTigesLN.h"
#include "modeldb/SpTdbMODEL.h"

namespace {

bool startsWith(const SpTstr& field, const char* literal, bool ignoreCase)
{
    const size_t n = std::strlen(literal);
    const std::string_view text = field.view();
    if (text.empty() || text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(literal[i]);
        if (ignoreCase ? std::tolower(a) != std::tolower(b) : a != b) return false;
    }
    return true;
}

// Still in the Global section after a parameter; otherwise the section ended early.
void requireGlobalLine(SpTigesLN& reader)
{
    if (reader.currentSection() == 'G') return;
    reader.cursor = reader.line;
    throw SpTigesSKIPthrow{};
}

struct UnitName {
    const char* name;
    int32_t base;
    int32_t prefix;
};

constexpr UnitName kUnitNames[] = {
    {"IN", SpTlengthUNITS::Inches, SpTlengthUNITS::NoPrefix},
    {"INCH", SpTlengthUNITS::Inches, SpTlengthUNITS::NoPrefix},
    {"MM", SpTlengthUNITS::Meters, SpTlengthUNITS::Milli},
    {"FT", SpTlengthUNITS::Feet, SpTlengthUNITS::NoPrefix},
    {"MI", SpTlengthUNITS::Miles, SpTlengthUNITS::NoPrefix},
    {"M", SpTlengthUNITS::Meters, SpTlengthUNITS::NoPrefix},
    {"KM", SpTlengthUNITS::Meters, SpTlengthUNITS::Kilo},
    {"MIL", SpTlengthUNITS::Inches, SpTlengthUNITS::Milli},
    {"UM", SpTlengthUNITS::Meters, SpTlengthUNITS::Micro},
    {"CM", SpTlengthUNITS::Meters, SpTlengthUNITS::Centi},
    {"UIN", SpTlengthUNITS::Inches, SpTlengthUNITS::Micro},
};

} // namespace

void SpTigesGLOBAL::read(SpTigesLN& reader)
{
    if (reader.currentSection() != 'G') {
        reader.reportLineError(msgIgesMissingGlobal);
        return;
    }
    reader.parameterDelimiter = parameterDelimiter;
    reader.recordDelimiter = recordDelimiter;
    char c = 0;
    reader.readDelimiterChar(c);
    if (c) parameterDelimiter = reader.parameterDelimiter = c;
    reader.readDelimiterChar(c);
    if (c) recordDelimiter = reader.recordDelimiter = c;
    requireGlobalLine(reader);

    // Parameters after the record delimiter do not exist: they keep their defaults.
    int32_t next = 3;
    auto more = [&](int32_t number) {
        if (next != number || *reader.cursor == reader.recordDelimiter) return false;
        ++next;
        return true;
    };
    auto str = [&](int32_t number, SpTstr& out) {
        if (!more(number)) return;
        reader.readString(out);
        requireGlobalLine(reader);
    };
    auto integer = [&](int32_t number, int32_t& out) {
        if (!more(number)) return;
        reader.readInt(out);
        requireGlobalLine(reader);
    };
    auto real = [&](int32_t number, double& out) {
        if (!more(number)) return;
        reader.readReal(out);
        requireGlobalLine(reader);
    };
    str(3, senderProduct);
    SpTstr narrowName;
    str(4, narrowName);
    if (!narrowName.isEmpty()) {
        fileName = SpTwstr();
        std::u16string wide(size_t(narrowName.textLength()) * 2 + 1, u'\0');
        const int32_t n = toWide(narrowName.text(), wide.data(), static_cast<int32_t>(wide.size()));
        fileName = SpTwstr(wide.data(), n > 0 ? n : 0);
    }
    str(5, nativeSystem);
    str(6, preprocessorVersion);
    detectSendingSystem(nativeSystem, preprocessorVersion);
    integer(7, integerBits);
    integer(8, singlePowerMax);
    integer(9, singleDigits);
    integer(10, doublePowerMax);
    integer(11, doubleDigits);
    str(12, receiverProduct);
    real(13, modelScale);
    integer(14, unitFlag);
    str(15, unitName);
    integer(16, lineWeightGradations);
    if (lineWeightGradations == 0) lineWeightGradations = 1;
    real(17, maxLineWeight);
    str(18, fileDate);
    real(19, minResolution);
    real(20, maxCoordinate);
    str(21, author);
    str(22, organization);
    integer(23, versionFlag);
    integer(24, draftingStandard);
    str(25, modelDate);
    while (reader.currentSection() == 'G') reader.readLine();
}

namespace {

// Local time now, or the time SOURCE_DATE_EPOCH gives for reproducible files.
SpTstr fileDateNow()
{
    const std::tm local = fileWriteTime();
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d.%H%M%S", &local);
    return SpTstr(text);
}

SpTstr narrowOr(const char16_t* text, const char* fallback)
{
    if (!text || !*text) return fallback ? SpTstr(fallback) : SpTstr();
    // Three bytes per UTF-16 unit hold any code page's form, UTF-8 included.
    std::string narrow(std::u16string_view(text).size() * 3 + 1, '\0');
    const int32_t n = wideToAnsi(text, static_cast<int32_t>(std::u16string_view(text).size()), narrow.data(),
                                 static_cast<int32_t>(narrow.size()));
    narrow.resize(size_t(std::max(n, 0)));
    return SpTstr(narrow);
}

} // namespace

void SpTigesGLOBAL::initForWriting(const char16_t* outputPath, SpTdbMODEL* model)
{
    *this = SpTigesGLOBAL();
    senderProduct = SpTstr("None");
    fileName = SpTwstr(outputPath ? outputPath : u"");
    nativeSystem = narrowOr(defaultApplicationName(), nullptr);
    preprocessorVersion = SpTstr(fileVersionTag());
    receiverProduct = SpTstr("None");
    fileDate = fileDateNow();
    double surfaceSize = 0;
    const double extent = model ? model->getLargestExtents(surfaceSize) : 0.0;
    SpTtolerances& tol = toleranceSettings;
    tol.pushScale(std::isfinite(extent) && extent > 0 ? extent : 0.0);
    minResolution = tol.currentAccuracy() * tol.currentScale();
    tol.popScale();
    const double largest = model ? model->maxCoordinateValue() : 0.0;
    // An empty model has an empty box, whose corners are not coordinates.
    maxCoordinate = std::isfinite(largest) && largest < 1e300 ? largest : 0.0;
    author = narrowOr(defaultAuthor(), "None");
    organization = narrowOr(defaultOrganization(), "None");
    draftingStandard = 3;
}

void SpTigesGLOBAL::write(SpTigesLN& writer) const
{
    writer.beginSection('G', 72);
    writer.parameterDelimiter = parameterDelimiter;
    writer.recordDelimiter = recordDelimiter;
    const char delimiters[2] = {parameterDelimiter, recordDelimiter};
    for (char c : delimiters) writer.writeString(&c, 1);
    writer.writeString(senderProduct);
    writer.writeString(narrowOr(fileName.buffer, nullptr));
    writer.writeString(nativeSystem);
    writer.writeString(preprocessorVersion);
    for (int32_t n : {integerBits, singlePowerMax, singleDigits, doublePowerMax, doubleDigits}) writer.writeInt(n);
    writer.writeString(receiverProduct);
    writer.writeReal(modelScale);
    writer.writeInt(unitFlag);
    writer.writeString(unitName);
    writer.writeInt(lineWeightGradations);
    writer.writeReal(maxLineWeight);
    writer.writeString(fileDate);
    writer.writeReal(minResolution);
    writer.writeReal(maxCoordinate);
    writer.writeString(author);
    writer.writeString(organization);
    writer.writeInt(versionFlag);
    writer.writeInt(draftingStandard);
    writer.writeString(modelDate);
    writer.endRecord();
    writer.flushLine();
}

void SpTigesGLOBAL::units(SpTlengthUNITS& out) const
{
    if (unitFlag != 3) {
        out = SpTlengthUNITS::fromIgesUnitFlag(unitFlag);
        return;
    }
    out = SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches);
    for (const UnitName& u : kUnitNames)
        if (unitName.view() == u.name) out = SpTlengthUNITS(u.prefix, u.base);
}

void SpTigesGLOBAL::setUnitsFrom(SpTlengthUNITS& modelUnits)
{
    modelUnits.getIgesUnitName(unitFlag, unitName);
}

void SpTigesGLOBAL::detectSendingSystem(const SpTstr& s5, const SpTstr& s6)
{
    struct Rule {
        bool onS6;
        const char* literal;
        bool ignoreCase;
        int32_t code;
        bool companion;
    };
    // First match wins; the order is part of the rules.
    static constexpr Rule kRules[] = {
        {true, "CATIA Version 5", true, senderCatiaV5, true},
        {false, "", true, senderCatiaV5, true},  // DASSAULT with a V5 version: below
        {true, "CATIA ", true, senderCatia, true},
        {false, "PRO/ENGINEER BY PARAMETRIC TECHNOLOGY", true, senderProEngineer, true},
        {false, "Creo Parametric by PTC Inc", true, senderProEngineer, true},
        {false, "SolidWorks", true, senderSolidWorks, true},
        {true, "Pariges", true, senderPariges, true},
        {true, "UGS NX", true, senderUgsNx, false},
        {true, "XPlus GENERIC/IGES", true, senderXplusGeneric, false},
        {true, "XPlus ACIS/IGES", true, senderXplusAcis, false},
        {false, nullptr, false, senderSolidDesigner, true},  // "SolidDesigner" anywhere: below
        {true, "3D Interop", true, sender3dInterop, true},
        {false, "BCAT version", false, senderBcat, false},
        {false, "MEGACAD", false, senderMegacad, false},
        {false, "Irit", false, senderIrit, false},
        {false, "Schott Systeme", false, senderSchott, false},
        {true, "Autodesk IGES Translator Mechanical Desktop", false, senderMechanicalDesktop, false},
    };
    translatorOptions.sendingSystemCode = senderNone;
    translatorOptions.senderCompanionFlag = false;
    for (const Rule& r : kRules) {
        bool match;
        if (!r.literal) match = s5.view().find("SolidDesigner") != std::string_view::npos;
        else if (!r.literal[0])
            match = startsWith(s5, "DASSAULT SYSTEMES CATIA Version 5", true) && startsWith(s6, "V5", true);
        else match = startsWith(r.onS6 ? s6 : s5, r.literal, r.ignoreCase);
        if (!match) continue;
        translatorOptions.sendingSystemCode = r.code;
        translatorOptions.senderCompanionFlag = r.companion;
        return;
    }
}

bool SpTigesGLOBAL::isOwnFile() const
{
    return nativeSystem.view() == "Quarvex" || startsWith(preprocessorVersion, "Quarvex", false);
}

bool SpTigesGLOBAL::isBcat() const
{
    return nativeSystem.view() != "Quarvex" && startsWith(nativeSystem, "BCAT version", false);
}
