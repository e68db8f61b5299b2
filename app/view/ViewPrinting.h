// Printing the view: the page layouts of screen pictures and of high-resolution pictures, the
// printout that draws them with their caption, print to a PDF file, and the File menu's Print,
// Print Preview, Print Hi Resolution and Page Setup commands.
#pragma once
#include "app/view/PrintSettings.h"

#include <wx/print.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class wxMenu;
namespace qvxgui {
struct SpTdib;
}

enum SpTprintCOMMAND : int32_t {
    kCommandPrint = 57607,
    kCommandPrintDirect = 57608,
    kCommandPrintPreview = 57609,
    kCommandPrintHiRes = 32909,
    kCommandPageSetup = 32911,
};

// What a printer's device context tells: its printable pixels and its pixels per inch.
struct SpTprintDEVICE {
    int32_t width = 0, height = 0;
    int32_t dpiX = 0, dpiY = 0;
};

// A rectangle of device pixels, right and bottom excluded.
struct SpTprintRECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

// The picture rectangle of a w x h screen picture: fitted to the page with half an inch of paper
// on the limiting sides, or the settings' fixed width centred. `warned` is set when a fixed width
// did not fit and the page fit was taken instead.
SpTprintRECT layoutNormalPrint(int32_t w, int32_t h, const SpTprintDEVICE& device, const PrintSettings& settings,
                               bool& warned);

struct SpThiresLAYOUT {
    SpTprintRECT picture;
    // The off-screen picture, within the off-screen pixel limit.
    int32_t imageWidth = 0, imageHeight = 0;
    // Picture pixels per view pixel, and the lines' width in picture pixels.
    double scale = 1.0;
    double lineWidth = 1.0;
};

// The same for a high-resolution print of a cw x ch view.
SpThiresLAYOUT layoutHiResPrint(int32_t cw, int32_t ch, const SpTprintDEVICE& device, const PrintSettings& settings,
                                bool& warned);

// Draws the caption centred under the picture rectangle in the settings' size.
void printCaption(wxDC& dc, const SpTprintRECT& picture, int32_t dpiY, const PrintSettings& settings);

// One page: a captured screen picture, or the view drawn again for the page (high resolution).
class SpTviewPRINTOUT : public wxPrintout {
public:
    SpTviewPRINTOUT(CMainFrame& frame, std::shared_ptr<const qvxgui::SpTdib> picture, bool hiRes);
    bool OnPrintPage(int page) override;
    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override;
    // A high-resolution page whose picture could not be drawn.
    bool pictureFailed() const { return failed; }

private:
    SpTprintDEVICE device();

    CMainFrame& frame;
    std::shared_ptr<const qvxgui::SpTdib> picture;
    const bool hiRes;
    bool failed = false;
};

// Prints the page onto a PDF file of the paper size (inches) at the resolution, through a
// temporary beside the path; false, logged, when the page or the file failed. Without a device
// for the page nothing is drawn or written and "Cannot get device driver" is logged.
bool printToPdf(wxPrintout& printout, const std::string& path, double widthInches, double heightInches, int32_t dpi);

void registerPrintCommands();
void appendPrintMenuItems(wxMenu* file);
const std::vector<int32_t>& printCommandIds();
