// The File Processing Options dialog and the loading, checking and storing of its values.
#include "app/dialogs/FileProcessingOptions.h"

#include "app/frame/WindowPrompts.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/TestDrive.h"
#include "tessellation/TessellationSettings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>
#include <cmath>
#include <numbers>

namespace {

// Carries the translator options and the same-point tolerance through one plain struct of values,
// into the dialog's controls and back. Loading turns stored versions, flags and radians into list
// positions, ticks and degrees; storing does the reverse. Storing tests no ranges itself, so the
// values must pass the check first, which OK does before it closes the dialog and the run function
// does again before it stores. The run function works on the program-wide options and then passes
// them on to the tessellation settings.
constexpr int32_t kMsgAccuracyTooSmall = 63065;
// These bounds are floats because the value they test is one. A typed 1e-06 narrows to exactly
// kSamePointLow and passes; against a double 1e-6 it would count as too small, since the nearest
// float lies slightly below.
constexpr float kSamePointLow = 1e-6f, kSamePointHigh = 0.01f;
constexpr double kDistanceHigh = 1e9;
// Below this share of the geometry size a distance to surface gives meshes too fine to write.
constexpr double kSmallAccuracyShare = 1e-5;

// The row number is the position in the drop list and the value held in satIndex, so text and
// major version must stay on one row. Positions can't be worked out from versions: 10 is at 21 and
// 8 follows at 22. The number of rows must match kSatVersionCount, or the last entries would have
// a null text.
const struct {
    const char* text;
    int32_t major;
} kSatVersions[kSatVersionCount] = {
    {"2021.0", 31}, {"2020.0", 30}, {"2019.0", 29}, {"2018.0", 28}, {"2017.0", 27}, {"2016.0", 26}, {"25.0", 25},
    {"24.0", 24},   {"23.0", 23},   {"22.0", 22},   {"21.0", 21},   {"20.0", 20},   {"19.0", 19},   {"18.0", 18},
    {"17.0", 17},   {"16.0", 16},   {"15.0", 15},   {"14.0", 14},   {"13.0", 13},   {"12.0", 12},   {"11.0", 11},
    {"10.0", 10},   {"8.0", 8},     {"7.0", 7},     {"6.0", 6},     {"5.0", 5},     {"4.0", 4},     {"3.0", 3},
};

} // namespace

std::string rangeMessage(const char* low, const char* high)
{
    return std::string("Please enter a number between ") + low + " and " + high + ".";
}

// A position outside the list, the -1 of an empty selection included, gives an empty text and not
// a null pointer.
const char* satVersionText(int32_t index)
{
    return index >= 0 && index < kSatVersionCount ? kSatVersions[index].text : "";
}

// Gives -1 outside the list, so a caller that narrows the result to an unsigned type must test the
// position first, as storeFileOptions does.
int32_t satVersionMajor(int32_t index)
{
    return index >= 0 && index < kSatVersionCount ? kSatVersions[index].major : -1;
}

// Searches the rows from the top: 31 gives 0, 8 gives 22, and 9, which has no row, gives -1.
int32_t satVersionIndex(int32_t major)
{
    for (int32_t i = 0; i < kSatVersionCount; ++i)
        if (kSatVersions[i].major == major) return i;
    return -1;
}

// Fills the struct the dialog starts from. Changes of unit, offset or sense made here must be
// mirrored in storeFileOptions, or pressing OK on an untouched dialog would alter the options.
SpTfileOPTIONvalues loadFileOptions(const TranslatorOptions& o, const SpTtolerances& tolerances)
{
    SpTfileOPTIONvalues v;
    v.trimming = o.trimCurvePreference;
    v.samePointTolerance = float(tolerances.samePointTolerance);
    // Any stored form other than 1 becomes 0, so the list of two entries gets a valid position.
    v.igesSolidForm = o.igesSolidForm == 1 ? 1 : 0;
    v.writeAsSplines = o.writeAsSplines;
    v.importHiddenIges = o.importHiddenIges;
    v.generateLogFile = o.generateLogFile;
    // The list starts at version 11, so a stored 13 becomes position 2, and storing adds the 11
    // again.
    v.xtVersionIndex = o.xtWriteVersion - 11;
    v.satIndex = satVersionIndex(o.acisMajorVersion);
    // The option and its check box have opposite senses: the box is ticked when keepBlanked is
    // off. The plain-text names option below is turned round in the same way.
    v.showHiddenIges = !o.keepBlanked;
    v.igesTrimCurves = o.igesTrimCurvesWritten;
    v.stepAlternativeStyle = o.stepAlternativeStyle;
    v.igesOrphans = o.igesOrphans;
    v.stepRelatedGeometry = o.stepRelatedGeometry;
    v.vrmlAssemblyWritten = o.vrmlAssemblyWritten;
    v.vrmlVersionIndex = o.vrmlWriteVersion - 1;
    v.vrmlAssemblyOnImport = o.vrmlAssemblyOnImport;
    v.stepUtf16Names = !o.stepPlainTextNames;
    v.vrmlInMeters = o.vrmlInMeters;
    // Zero and negative accuracies both mean not set and are shown as 0, which storeFileOptions
    // writes back as -1.
    v.distanceToSurface = o.meshAccuracy > 0 ? o.meshAccuracy : 0;
    v.autoStitch = o.stitchOnImport;
    v.igesLevelFunction = o.igesLevelFunction;
    // The option is in radians and the struct in degrees, so pi / 6 becomes 30. An angle that is
    // not positive becomes 0.
    v.meshAngleDegrees = o.meshAngle > 0 ? o.meshAngle * 180.0 / std::numbers::pi : 0;
    return v;
}

// Tests the two typed numbers, the tolerance first, and reports the first that fails. The list
// positions are not tested here.
std::string checkFileOptions(const SpTfileOPTIONvalues& v)
{
    // Written as the negation of being inside the range because a comparison with NaN is false.
    // Unreadable text, which editValue turns into NaN, is therefore refused; a plain test for
    // below or above would let it pass.
    if (!(v.samePointTolerance >= kSamePointLow && v.samePointTolerance <= kSamePointHigh))
        return rangeMessage("1e-06", "0.01");
    if (!(v.distanceToSurface >= 0 && v.distanceToSurface <= kDistanceHigh)) return rangeMessage("0", "1e+09");
    return std::string();
}

// Writes values that have already passed checkFileOptions, undoing the conversions of
// loadFileOptions. The result concerns the warning alone and does not mean that storing failed.
bool storeFileOptions(const SpTfileOPTIONvalues& v, TranslatorOptions& o, SpTtolerances& tolerances, double geometrySize)
{
    o.trimCurvePreference = v.trimming;
    o.igesTrimCurvesWritten = v.igesTrimCurves;
    o.igesSolidForm = v.igesSolidForm;
    // The float is widened as it is, so an entry of 0.01 is stored as the nearest float, about
    // 0.0099999998.
    tolerances.samePointTolerance = double(v.samePointTolerance);
    o.writeAsSplines = v.writeAsSplines;
    o.stepAlternativeStyle = v.stepAlternativeStyle;
    o.importHiddenIges = v.importHiddenIges;
    o.igesOrphans = v.igesOrphans;
    o.keepBlanked = !v.showHiddenIges;
    o.stepRelatedGeometry = v.stepRelatedGeometry;
    o.generateLogFile = v.generateLogFile;
    o.vrmlAssemblyWritten = v.vrmlAssemblyWritten;
    o.vrmlAssemblyOnImport = v.vrmlAssemblyOnImport;
    o.xtWriteVersion = v.xtVersionIndex + 11;
    o.vrmlWriteVersion = v.vrmlVersionIndex + 1;
    o.stepPlainTextNames = !v.stepUtf16Names;
    o.vrmlInMeters = v.vrmlInMeters;
    o.igesLevelFunction = v.igesLevelFunction;
    // A stored version with no text in the list stays as it was.
    if (v.satIndex >= 0) {
        // The position was tested just above, so the lookup can't return -1 here and the major
        // version fits in a byte. The list tells major versions apart only, so the minor version
        // is set to 0 with it.
        o.acisMajorVersion = uint8_t(satVersionMajor(v.satIndex));
        o.acisMinorVersion = 0;
    }
    o.stitchOnImport = v.autoStitch;
    bool tooSmall = false;
    // An entry of 0 means not set and is stored as -1 without a warning.
    if (v.distanceToSurface == 0) {
        o.meshAccuracy = -1;
    } else {
        o.meshAccuracy = v.distanceToSurface;
        // The limit grows with the model: at a geometry size of 1000 it is about 0.01, so 0.005
        // warns and 0.02 does not. At a size of 0 no positive distance warns.
        tooSmall = v.distanceToSurface < kSmallAccuracyShare * geometrySize;
    }
    // Zero degrees goes back to -1, the counterpart of the test in loadFileOptions, so an unset
    // angle stays unset through the dialog.
    o.meshAngle = v.meshAngleDegrees == 0 ? -1 : v.meshAngleDegrees * std::numbers::pi / 180.0;
    return tooSmall;
}

// True means that the entry was refused and the user has been told, so the caller must leave its
// dialog open.
bool refusedForRange(const std::string& message)
{
    if (message.empty()) return false;
    askUser(wxString::FromUTF8(message), wxOK | wxICON_EXCLAMATION);
    return true;
}

// Reads with a decimal point whatever the locale, to match what addEdit writes. The whole text has
// to be a number, so an empty edit gives NaN as well.
double editValue(const wxTextCtrl* edit)
{
    double value = 0;
    // Text that is no number counts as out of every range.
    if (!edit->GetValue().ToCDouble(&value)) return NAN;
    return value;
}

// The grid fills its cells in the order of the calls, so the label has to be added before its list
// to stand on its left in a grid of two columns.
wxChoice* addChoice(wxWindow* parent, wxSizer* grid, int id, const char* label, const wxArrayString& items)
{
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, items);
    grid->Add(choice, 0, wxEXPAND);
    return choice;
}

// Shows six significant digits, so the float nearest to 0.01 appears as 0.01. What is read back is
// this shortened text, not the original value. One byte of the buffer is held back for the
// terminator, which to_chars does not write.
wxTextCtrl* addEdit(wxWindow* parent, wxSizer* grid, int id, const char* label, double value)
{
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    // The C locale's form whatever the toolkit set: the edits are read back in it.
    char text[64];
    *std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, 6).ptr = 0;
    auto* edit = new wxTextCtrl(parent, id, text);
    grid->Add(edit, 0, wxEXPAND);
    return edit;
}

// The number is parsed only to test the text; the text itself goes into the edit as given and is
// parsed again by editValue. ChangeValue sends no text event.
bool setEdit(wxTextCtrl* edit, const std::string& text)
{
    double value = 0;
    if (!SpTtestDRIVE::readNumber(text, value)) return false;
    edit->ChangeValue(wxString::FromUTF8(text));
    return true;
}

namespace {

wxCheckBox* addCheck(wxWindow* parent, wxSizer* column, int id, const char* label, bool ticked)
{
    auto* box = new wxCheckBox(parent, id, label);
    box->SetValue(ticked);
    column->Add(box, 0, wxALL, 2);
    return box;
}

wxArrayString texts(std::initializer_list<const char*> list)
{
    wxArrayString items;
    for (const char* text : list) items.Add(wxString::FromUTF8(text));
    return items;
}

// Both ends are included: 62945 to 62947 gives three items. They are added in id order, so an
// item's position is its id minus the first.
wxArrayString stringTableTexts(int32_t first, int32_t last)
{
    wxArrayString items;
    for (int32_t id = first; id <= last; ++id) items.Add(wxString::FromUTF8(utf16ToUtf8(loadString(id))));
    return items;
}

// The dialog's controls by id; the values read back from them.
class SpTfileOPTIONdlg : public wxDialog {
public:
    SpTfileOPTIONdlg(wxWindow* parent, const SpTfileOPTIONvalues& values);
    SpTfileOPTIONvalues read() const;
    bool applyAnswer(const std::string& answer);

private:
    void onOk(wxCommandEvent& event);

    // The values the dialog opened with. read() starts from this copy, so a value without a
    // control, the mesh angle, comes back unchanged.
    SpTfileOPTIONvalues start;
    wxChoice *trimming, *solidForm, *xtVersion, *satVersion, *trimCurves, *vrmlVersion;
    wxTextCtrl *samePoint, *distance;
    wxCheckBox *splines, *hidden, *logFile, *showHidden, *alternative, *orphans, *related, *vrmlDefUse, *vrmlAssembly,
        *utf16, *meters, *stitch, *levels;
};

// Makes the controls in three boxes, sets the list selections and then lays the boxes out. Every
// control pointer of the class is assigned here, and read() and applyAnswer() use them without a
// null test.
SpTfileOPTIONdlg::SpTfileOPTIONdlg(wxWindow* parent, const SpTfileOPTIONvalues& v)
    : wxDialog(parent, wxID_ANY, "File Processing Options"), start(v)
{
    wxArrayString satTexts;
    for (int32_t i = 0; i < kSatVersionCount; ++i) satTexts.Add(satVersionText(i));
    auto* importBox = new wxStaticBoxSizer(wxVERTICAL, this, "File Import");
    auto* importGrid = new wxFlexGridSizer(2, 4, 8);
    // The position in this list is itself the stored option, with no table between them, so the
    // order of the string ids matters. The list of trimmed surface curves works the same way.
    trimming = addChoice(this, importGrid, 1108, "Trimming Processing:", stringTableTexts(62945, 62947));
    importBox->Add(importGrid, 0, wxALL, 4);
    hidden = addCheck(this, importBox, 1141, "Import Hidden IGES Entities", v.importHiddenIges);
    showHidden = addCheck(this, importBox, 1176, "Import IGES Entities Show Hidden Objects", v.showHiddenIges);
    orphans = addCheck(this, importBox, 1193, "Import IGES Dependent Orphans", v.igesOrphans);
    related = addCheck(this, importBox, 1202, "Import STEP Related Geometry", v.stepRelatedGeometry);
    vrmlAssembly = addCheck(this, importBox, 1254, "Always Create Assembly on Importing VRML Files with DEF/USE",
                            v.vrmlAssemblyOnImport);
    meters = addCheck(this, importBox, 1270, "VRML Files Are in Meters", v.vrmlInMeters);
    stitch = addCheck(this, importBox, 1285, "Auto Stitch On Import", v.autoStitch);
    levels = addCheck(this, importBox, 1287, "Use Level Function Entity for IGES level", v.igesLevelFunction);

    auto* exportBox = new wxStaticBoxSizer(wxVERTICAL, this, "File Export");
    auto* exportGrid = new wxFlexGridSizer(2, 4, 8);
    solidForm = addChoice(this, exportGrid, 1110, "Write IGES:", stringTableTexts(62948, 62949));
    trimCurves = addChoice(this, exportGrid, 1187, "Write IGES Trimmed Surface Curves:", stringTableTexts(62950, 62952));
    xtVersion = addChoice(this, exportGrid, 1144, "Write Parasolid As Version", texts({"11", "12", "13", "14", "15"}));
    satVersion = addChoice(this, exportGrid, 1145, "Write SAT As Version", satTexts);
    vrmlVersion = addChoice(this, exportGrid, 1253, "Write VRML as Version", texts({"1", "2"}));
    distance = addEdit(this, exportGrid, 1283, "Write STL/VRML Accuracy: Distance to Surface:", v.distanceToSurface);
    exportBox->Add(exportGrid, 0, wxALL, 4);
    splines = addCheck(this, exportBox, 1140, "Write IGES/STEP/SAT/X_T As Splines", v.writeAsSplines);
    alternative = addCheck(this, exportBox, 1192, "Write STEP in Alternative Style", v.stepAlternativeStyle);
    vrmlDefUse = addCheck(this, exportBox, 1211, "Write VRML DEF/USE for Assembly ", v.vrmlAssemblyWritten);
    utf16 = addCheck(this, exportBox, 1256, "Write STEP Name in UTF16 Strings", v.stepUtf16Names);

    auto* bothBox = new wxStaticBoxSizer(wxVERTICAL, this, "File Import and Export");
    auto* bothGrid = new wxFlexGridSizer(2, 4, 8);
    samePoint = addEdit(this, bothGrid, 1109, "Same Point Tolerance:", v.samePointTolerance);
    bothBox->Add(bothGrid, 0, wxALL, 4);
    logFile = addCheck(this, bothBox, 1143, "Generate Log File", v.generateLogFile);

    trimming->SetSelection(v.trimming);
    solidForm->SetSelection(v.igesSolidForm);
    trimCurves->SetSelection(v.igesTrimCurves);
    xtVersion->SetSelection(v.xtVersionIndex);
    // A position of -1 is wxNOT_FOUND and leaves the list with nothing selected. If the user picks
    // nothing, read() returns -1 again and storing keeps the old version.
    satVersion->SetSelection(v.satIndex);
    vrmlVersion->SetSelection(v.vrmlVersionIndex);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (wxSizer* box : {static_cast<wxSizer*>(importBox), static_cast<wxSizer*>(exportBox), static_cast<wxSizer*>(bothBox)})
        sizer->Add(box, 0, wxEXPAND | wxALL, 4);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
    // Fitting measures the controls, so it comes after the last one has been added.
    SetSizerAndFit(sizer);
    // This handler does not skip the event, so the default closing by wxDialog does not run and OK
    // closes the dialog only through onOk.
    Bind(wxEVT_BUTTON, &SpTfileOPTIONdlg::onOk, this, wxID_OK);
}

// Builds a fresh struct from the controls and changes nothing in the dialog, so it can be called
// for the check in onOk and again for storing. Bad numbers come out as NaN and are left for
// checkFileOptions to refuse.
SpTfileOPTIONvalues SpTfileOPTIONdlg::read() const
{
    SpTfileOPTIONvalues v = start;
    v.trimming = trimming->GetSelection();
    v.samePointTolerance = float(editValue(samePoint));
    v.igesSolidForm = solidForm->GetSelection();
    v.writeAsSplines = splines->GetValue();
    v.importHiddenIges = hidden->GetValue();
    v.generateLogFile = logFile->GetValue();
    v.xtVersionIndex = xtVersion->GetSelection();
    v.satIndex = satVersion->GetSelection();
    v.showHiddenIges = showHidden->GetValue();
    v.igesTrimCurves = trimCurves->GetSelection();
    v.stepAlternativeStyle = alternative->GetValue();
    v.igesOrphans = orphans->GetValue();
    v.stepRelatedGeometry = related->GetValue();
    v.vrmlAssemblyWritten = vrmlDefUse->GetValue();
    v.vrmlVersionIndex = vrmlVersion->GetSelection();
    v.vrmlAssemblyOnImport = vrmlAssembly->GetValue();
    v.stepUtf16Names = utf16->GetValue();
    v.vrmlInMeters = meters->GetValue();
    v.distanceToSurface = editValue(distance);
    v.autoStitch = stitch->GetValue();
    v.igesLevelFunction = levels->GetValue();
    return v;
}

// Takes an answer that starts with the key: distance:0.05 puts 0.05 into the edit. Another key, or
// text after it that is no number, returns false and leaves the edit alone.
bool SpTfileOPTIONdlg::applyAnswer(const std::string& answer)
{
    const std::string key = "distance:";
    return answer.rfind(key, 0) == 0 && setEdit(distance, answer.substr(key.size()));
}

// A refused entry leaves the dialog open with the typed text still in it, so the user can correct
// it.
void SpTfileOPTIONdlg::onOk(wxCommandEvent&)
{
    if (!refusedForRange(checkFileOptions(read()))) EndModal(wxID_OK);
}

} // namespace

bool runFileOptionsDialog(wxWindow* parent)
{
    SpTfileOPTIONdlg dialog(parent, loadFileOptions(translatorOptions, toleranceSettings));
    if (runModalDialogWith(dialog, [&dialog](const std::string& answer) { return dialog.applyAnswer(answer); }) != wxID_OK)
        return false;
    // The dialog is a local object, so its controls still exist after the modal loop has ended and
    // can be read here.
    const SpTfileOPTIONvalues values = dialog.read();
    // Checking once more keeps values outside the ranges from being stored however the dialog came
    // to end with OK. No box is shown in that case; the caller just gets false.
    if (!checkFileOptions(values).empty()) return false;
    const bool tooSmall = storeFileOptions(values, translatorOptions, toleranceSettings, docData.surfaceSize);
    // The STL and VRML writers read the accuracy from the tessellation settings, as a batch run sets them.
    setTessellationSettings(translatorOptions);
    // The warning comes after everything has been stored, so its answer changes nothing and the
    // function still returns true.
    if (tooSmall) askUser(wxString::FromUTF8(utf16ToUtf8(loadString(kMsgAccuracyTooSmall))), wxOK | wxICON_WARNING);
    return true;
}
