// The "Computation" dialog: the computation accuracy, the angle tolerance for parallelism and
// perpendicularity (in degrees, as a float), and the digits after the decimal point of the
// message pane and of dimensions; their ranges, and what OK changes in that order.
#pragma once
#include <wx/dialog.h>

#include <cstdint>
#include <string>

class SpTmsgLOG;
class SpTtolerances;
class wxChoice;
class wxTextCtrl;

// What the controls hold.
struct SpTcomputationVALUES {
    double accuracy = 0;         // 1112
    float angleDegrees = 0;      // 1121
    int32_t messageDigits = 0;   // 1210
    int32_t dimensionDigits = 0; // 1138
};

SpTcomputationVALUES loadComputationValues(const SpTtolerances& tolerances, int32_t messageDigits,
                                           int32_t dimensionDigits);
// Empty when OK may store the values; otherwise the range message of the first bad entry.
std::string checkComputationValues(const SpTcomputationVALUES& values);
// The accuracy replaces the top of the accuracy stack, the angle goes back to radians, the log
// takes the message digits; true when the dimension digits changed (they are stored then).
bool storeComputationValues(const SpTcomputationVALUES& values, SpTtolerances& tolerances, SpTmsgLOG& log,
                            int32_t& dimensionDigits);

class SpTcomputation : public wxDialog {
public:
    SpTcomputation(wxWindow* parent, const SpTcomputationVALUES& values);
    SpTcomputationVALUES read() const;
    // The test drive's answer: "accuracy:V", "angle:V", "message:N" and "dimension:N" set the
    // controls; false for a word that does not fit.
    bool applyAnswer(const std::string& answer);

private:
    void onOk(wxCommandEvent& event);

    wxTextCtrl *accuracy = nullptr, *angle = nullptr;
    wxChoice *messageDigits = nullptr, *dimensionDigits = nullptr;
};

// The Options menu's "Computation..." command: the dialog modally; on OK the values are stored,
// and a change of the dimension digits rebuilds the model's dimension texts and redraws.
void runComputationDialog(wxWindow* parent);
