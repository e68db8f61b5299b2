// The "Graphics Engine" dialog: which OpenGL the running view draws with, beside the hardware or
// the software choice, and the choice for the next start.
#pragma once
#include "app/dialogs/CVarDialog.h"

#include <cstdint>
#include <string>

class wxRadioButton;

// The texts the dialog shows for the running OpenGL: vendor, renderer and version, one a line.
std::u16string runningEngineText();

class SpTgraphicsENGINEdlg : public CVarDialog {
public:
    enum : int32_t { kHardwareId = 1267, kSoftwareId = 1246, kHardwareTextId = 1268, kSoftwareTextId = 1269 };
    // engine: 0 hardware, 1 software, the stored choice; the running engine's text goes beside
    // the software button when softwareRunning.
    SpTgraphicsENGINEdlg(wxWindow* parent, int32_t engine, bool softwareRunning, const std::u16string& runningText);

    int32_t chosenEngine() const;
    // The test drive's answer: "hardware" or "software" chooses that button.
    bool applyAnswer(const std::string& answer);

private:
    wxRadioButton *hardware = nullptr, *software = nullptr;
};

// Options > "Graphics Engine ...": the dialog modally; on OK a choice other than the running
// one is stored for the next start; the running view keeps its renderer.
void runGraphicsEngineDialog(wxWindow* parent, bool useGenericRenderer, bool softwareRunning);
