// The "Dimension/Markup/Hole List Label" dialog: the default text size of dimensions, markups and
// hole labels, the digits of dimensions, and the three buttons that give every existing
// dimension, markup or hole label the chosen size.
#pragma once
#include "app/dialogs/CVarDialog.h"

#include <cstdint>
#include <string>

class SpTdbMODEL;
class wxChoice;
class wxComboBox;

// Every dimension with a generation record (assembly members too) takes the point size in each
// text and is rebuilt; one without is left and, once for all, "Imported dimensions will not
// regenerate." is logged. The number left.
int32_t setDimensionTextSizes(SpTdbMODEL& model, double size);
// Every markup's texts take the point size; the markups stay where they are.
void setMarkupTextSizes(SpTdbMODEL& model, double size);
// The hole numbering of the open hole list window takes the size; false (nothing changed) when
// no hole list window is open or it shows no numbers.
bool setHoleIdTextSize(double size);

class SpTtextHEIGHTdlg : public CVarDialog {
public:
    enum : int32_t { kSizeId = 1248, kDimensionsId = 1207, kMarkupsId = 1249, kHoleIdsId = 1250, kDigitsId = 1138 };
    SpTtextHEIGHTdlg(wxWindow* parent, int32_t textSize, int32_t digits);

    // The size of the entry chosen: a size typed into the field counts when it is one of the
    // entries, otherwise the entry chosen before stays.
    int32_t chosenSize();
    int32_t chosenDigits() const;
    // The test drive's answer, words applied in order: "size:N" chooses the entry N, "digits:N"
    // the digits, "dimensions", "markups" and "holes" press the update buttons; false for a word
    // that does not fit.
    bool applyAnswer(const std::string& answer);

private:
    void updateDimensions();
    void updateMarkups();
    void updateHoleIds();

    wxComboBox* sizes = nullptr;
    wxChoice* digits = nullptr;
    int32_t sizeIndex = -1;
};

// Options > "Dimension/Markup ...": the dialog modally; on OK the text size is the default of
// what is made next (and stored at the end), and changed digits redo the dimension texts.
void runTextHeightDialog(wxWindow* parent);
