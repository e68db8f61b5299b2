// The lexical layer of the VRML 1.0 / 2.0 reader: lines, the header and its length-unit comment,
// the keyword table, and the readers of values, lists and skipped blocks.
#pragma once
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTtextLINE.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class SpTvrmlSCENE;
class SpTvrmlENTITY;
template <class T>
class SpTrefHOLDER;

// A syntax error the reader cannot get over; ends the whole parse.
struct SpTvrmlTHROW {};

// Keyword numbers; they are also the kinds of the nodes made for the words.
enum SpTvrmlKEYWORD : int32_t {
    kVrmlNoWord = -2,
    kVrmlUnknown = 0,
    kVrmlDef = 1,
    kVrmlUse,
    kVrmlNull,
    kVrmlProto,
    kVrmlExternProto,
    kVrmlRoute,
    kVrmlScript,
    kVrmlTransform,
    kVrmlGroup,
    kVrmlShape,
    kVrmlAppearance,
    kVrmlMaterial,
    kVrmlBox,
    kVrmlCone,
    kVrmlCylinder,
    kVrmlIndexedFaceSet,
    kVrmlColor,
    kVrmlCoordinate,
    kVrmlNormal,
    kVrmlIndexedLineSet,
    kVrmlPointSet,
    kVrmlSphere,
    kVrmlCube,
    kVrmlExtrusion,
    kVrmlCoordinate3,
    kVrmlSeparator,
    kVrmlMatrixTransform,
    kVrmlRotation,
    kVrmlScale,
    kVrmlTranslation,
    kVrmlWWWAnchor,
    kVrmlAnchor,
    kVrmlInline,
    kVrmlSwitch,
    kVrmlTransformSeparator,
};

// Reals in tuples of `size` values (points, colours, cross-sections, orientations).
struct SpTvrmlTUPLES {
    std::vector<double> values;
    int32_t size = 3;
    int32_t count() const { return size > 0 ? static_cast<int32_t>(values.size()) / size : 0; }
    const double* at(int32_t i) const { return values.data() + static_cast<size_t>(i) * size; }
};

using SpTvrmlNODEarray = std::vector<SpTrefHOLDER<SpTvrmlENTITY>>;

class SpTvrmlREADLN : public SpTwcharLINE {
public:
    // Lines hold at most this many characters; a longer one goes on as the next line, cut after
    // its last blank, comma or bracket so that no word or number is broken in two.
    static constexpr int32_t kLineChars = 2046;

    explicit SpTvrmlREADLN(std::istream* in);

    void readLine() override;
    static bool skipVrmlBlanks(SpTwcharLINE& line);
    static bool isWordDelimiter(const SpTwcharLINE& line, char16_t c);

    // False when the text does not start with a VRML 1.0 or 2.0 header.
    bool checkHeader(SpTlengthUNITS& units);
    int32_t readKeyword();
    int32_t lookupKeyword(const SpTwstr& word) const;
    bool readBool(uint8_t& out);
    bool readString(std::u16string* kept = nullptr);
    bool readReals(double* out, int32_t n);
    bool readTupleList(SpTvrmlTUPLES& tuples, int32_t n);
    bool readColorList(SpTvrmlTUPLES& tuples) { return readTupleList(tuples, 3); }
    bool readRealList(std::vector<double>& out);
    bool readIntList(std::vector<int32_t>& out);
    bool readStringList(std::vector<std::u16string>& out);
    bool skipStrings();
    bool skipBlock(char16_t closing);
    // A node, or a bracketed list of nodes, appended to the array; choices keep null entries.
    void readChildren(SpTvrmlSCENE& scene, SpTvrmlNODEarray& nodes);
    void readChoices(SpTvrmlSCENE& scene, SpTvrmlNODEarray& nodes);
    // True when nothing more can be read: the input ended and the line is used up.
    bool exhausted() const { return atEnd && *cursor == 0; }

    int32_t version = -1;

private:
    void readNodeList(SpTvrmlSCENE& scene, SpTvrmlNODEarray& nodes, bool keepNull);
    bool readStringEntries(std::vector<std::u16string>* out);
    void readUnitComment(SpTlengthUNITS& units);
    int32_t carryBrokenWord(int32_t n);

    std::map<std::u16string, int32_t> keywords;
    // The start of a word that a cut line left for the next one.
    std::u16string carried;
};
