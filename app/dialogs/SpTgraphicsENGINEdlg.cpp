// The Graphics Engine dialog and its command.
#include "app/dialogs/SpTgraphicsENGINEdlg.h"

#include "app/dialogs/ControlTable.h"
#include "app/frame/ModelWideCommands.h"
#include "app/frame/WindowPrompts.h"
#include "app/startup/RegistrySettings.h"
#include "display/ViewState.h"
#include "foundation/SpTstr.h"

#include <GL/gl.h>

#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

// Offers two radio buttons for the OpenGL engine, writes the running engine's description under
// the one in use, and stores a changed choice. runGraphicsEngineDialog gathers the description,
// builds the dialog with it, runs it modally and, on OK, compares the chosen button with the flag
// it was given. One table of controls serves twice, first to create them and then to anchor them.
constexpr int32_t kDialogTemplate = 207;
// The notes and the group box have no id of their own: these only tell them apart.
constexpr int32_t kNoteAboveId = 1302, kNoteBelowId = 1303, kGroupId = 1304;

// Dialog units; everything keeps its place and size.
constexpr SpTcontrolSPEC kControls[] = {
    {kNoteAboveId, SpTcontrolSPEC::label,
     "INFO: Changes in the grahics engine below will take effect at the NEXT TIME when you start Quarvex.", 7, 5, 216, 18, 2, 2},
    {kGroupId, SpTcontrolSPEC::other, "Current graphics engine:", 7, 26, 216, 88, 2, 2},
    {SpTgraphicsENGINEdlg::kHardwareId, SpTcontrolSPEC::other, "Hardware Accelerated ", 15, 38, 200, 10, 2, 2},
    {SpTgraphicsENGINEdlg::kHardwareTextId, SpTcontrolSPEC::label, "", 25, 50, 190, 24, 2, 2},
    {SpTgraphicsENGINEdlg::kSoftwareId, SpTcontrolSPEC::other, "Non-Hardware Accelerated", 15, 76, 200, 10, 2, 2},
    {SpTgraphicsENGINEdlg::kSoftwareTextId, SpTcontrolSPEC::label, "", 25, 88, 190, 24, 2, 2},
    {kNoteBelowId, SpTcontrolSPEC::label,
     "INFO: Changes in the grahics engine above will take effect at the NEXT TIME when you start Quarvex.", 7, 118, 216, 18, 2, 2},
    {wxID_OK, SpTcontrolSPEC::button, "OK", 60, 140, 50, 14, 2, 2},
    {wxID_CANCEL, SpTcontrolSPEC::button, "Cancel", 120, 140, 50, 14, 2, 2},
};

} // namespace

std::u16string runningEngineText()
{
    // The GL strings can be asked for only with a current context; without one the text is empty
    // and the dialog shows a blank description.
    if (!glWindowContext.makeCurrent()) return std::u16string();
    return graphicsEngineText(GL_VENDOR) + u"\n" + graphicsEngineText(GL_RENDERER) + u"\n" + graphicsEngineText(GL_VERSION);
}

SpTgraphicsENGINEdlg::SpTgraphicsENGINEdlg(wxWindow* parent, int32_t engine, bool softwareRunning,
                                           const std::u16string& runningText)
    : CVarDialog(parent, "Graphics Engine")
{
    SetId(kDialogTemplate);
    SetClientSize(ConvertDialogToPixels(wxSize(230, 160)));
    // The last branch takes any id that is neither the group box nor the hardware button.
    // wxRB_GROUP starts the group at the hardware button and the software button, created next,
    // joins it, so setting one clears the other.
    createTableControls(*this, kControls, [this](const SpTcontrolSPEC& c, const wxPoint& at, const wxSize& size) {
        if (c.id == kGroupId) new wxStaticBox(this, c.id, c.text, at, size);
        else if (c.id == kHardwareId) hardware = new wxRadioButton(this, c.id, c.text, at, size, wxRB_GROUP);
        else software = new wxRadioButton(this, c.id, c.text, at, size);
    });
    (engine == 1 ? software : hardware)->SetValue(true);
    const wxString text = wxString::FromUTF8(utf16ToUtf8(runningText));
    // The place of the text follows softwareRunning, not engine, as the stored choice may already
    // differ from what runs. With engine 1 and softwareRunning false, the software button is set
    // while the text stands under the hardware one.
    static_cast<wxStaticText*>(FindWindow(softwareRunning ? kSoftwareTextId : kHardwareTextId))->SetLabel(text);
    static_cast<wxStaticText*>(FindWindow(softwareRunning ? kHardwareTextId : kSoftwareTextId))->SetLabel(wxEmptyString);
    captureLayout();
    anchorTableControls(*this, kControls);
}

int32_t SpTgraphicsENGINEdlg::chosenEngine() const
{
    return software->GetValue() ? 1 : 0;
}

bool SpTgraphicsENGINEdlg::applyAnswer(const std::string& answer)
{
    // An unknown word is turned away before either button is touched.
    if (answer != "hardware" && answer != "software") return false;
    (answer == "software" ? software : hardware)->SetValue(true);
    return true;
}

void runGraphicsEngineDialog(wxWindow* parent, bool useGenericRenderer, bool softwareRunning)
{
    SpTgraphicsENGINEdlg dialog(parent, useGenericRenderer ? 1 : 0, softwareRunning, runningEngineText());
    if (runModalDialogWith(dialog, [&dialog](const std::string& answer) { return dialog.applyAnswer(answer); }) != wxID_OK)
        return;
    // The running view keeps its renderer: the choice is only stored for the next start.
    const bool generic = dialog.chosenEngine() == 1;
    // OK with the choice unchanged writes nothing.
    if (generic != useGenericRenderer) writeUseGenericRenderer(generic);
}
