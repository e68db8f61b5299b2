// The File Processing Options dialog: the import and export choices of the translator options
// and the same-point tolerance, as the dialog's controls hold them, loaded, checked and stored.
#pragma once
#include <cstdint>
#include <string>

struct TranslatorOptions;
class SpTtolerances;
class wxChoice;
class wxSizer;
class wxTextCtrl;
class wxWindow;
class wxArrayString;

// What the controls hold. Check boxes with an inverted meaning hold the tick.
struct SpTfileOPTIONvalues {
    int32_t trimming = 0;          // 1108
    float samePointTolerance = 0;  // 1109
    int32_t igesSolidForm = 0;     // 1110
    bool writeAsSplines = false;   // 1140
    bool importHiddenIges = false; // 1141
    bool generateLogFile = false;  // 1143
    int32_t xtVersionIndex = 0;    // 1144: version - 11
    int32_t satIndex = -1;         // 1145: none selected when the stored version has no text
    bool showHiddenIges = false;   // 1176: ticked = blanked entities not kept
    int32_t igesTrimCurves = 0;    // 1187
    bool stepAlternativeStyle = false; // 1192
    bool igesOrphans = false;      // 1193
    bool stepRelatedGeometry = false; // 1202
    bool vrmlAssemblyWritten = false; // 1211
    int32_t vrmlVersionIndex = 0;  // 1253: version - 1
    bool vrmlAssemblyOnImport = false; // 1254
    bool stepUtf16Names = false;   // 1256: ticked = names as UTF-16 strings
    bool vrmlInMeters = false;     // 1270
    double distanceToSurface = 0;  // 1283: 0 = not set
    bool autoStitch = false;       // 1285
    bool igesLevelFunction = false; // 1287
    // No control: carried through in degrees.
    double meshAngleDegrees = 0;
};

constexpr int32_t kSatVersionCount = 28;
// The SAT version texts in list order ("2021.0" down to "3.0", no "9.0") and the major version
// each stands for.
const char* satVersionText(int32_t index);
int32_t satVersionMajor(int32_t index);
// The list position of a major version; -1 when no text stands for it.
int32_t satVersionIndex(int32_t major);

SpTfileOPTIONvalues loadFileOptions(const TranslatorOptions& options, const SpTtolerances& tolerances);
// Empty when the values may be stored; otherwise the range message of the first bad entry.
std::string checkFileOptions(const SpTfileOPTIONvalues& values);
// Stores the values in the dialog's order; true when the distance to surface is set below
// 1e-5 of the geometry size (it is stored all the same and the caller warns).
bool storeFileOptions(const SpTfileOPTIONvalues& values, TranslatorOptions& options, SpTtolerances& tolerances,
                      double geometrySize);

// The message of an entry outside its range, which OK refuses.
std::string rangeMessage(const char* low, const char* high);
// Shows a range message in a box; false, showing nothing, when the message is empty.
bool refusedForRange(const std::string& message);
// An edit's number, read in the C locale; text that is no number is NaN, outside every range.
double editValue(const wxTextCtrl* edit);

// A row of an option dialog's grid: the label, then a drop list of the items or an edit showing
// the value.
wxChoice* addChoice(wxWindow* parent, wxSizer* grid, int id, const char* label, const wxArrayString& items);
wxTextCtrl* addEdit(wxWindow* parent, wxSizer* grid, int id, const char* label, double value);
// A test drive's answer typed into an edit: false, the edit left alone, when the text is no number.
bool setEdit(wxTextCtrl* edit, const std::string& text);

// Runs the dialog over the program's options; true when OK stored them, the mesh writers' accuracy
// and angle with them. A test drive's answer may type the distance to surface ("distance:VALUE").
bool runFileOptionsDialog(wxWindow* parent);
