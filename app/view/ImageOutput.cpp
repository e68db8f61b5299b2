// Image output of the view.
#include "app/view/ImageOutput.h"

#include "app/dialogs/SpTwriteimgOPTIONdlg.h"
#include "app/frame/CMainFrame.h"
#include "app/view/CQuarvexView.h"
#include "app/view/PrintSettings.h"
#include "app/view/ViewOffscreen.h"
#include "display/ViewState.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTcolor.h"
#include "platform/gui/DeviceBitmap.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <GL/gl.h>

#include <string>

namespace {

// Makes a picture of the main window or the 3D view and writes it as a BMP or JPEG file.
// writeImageFile runs the command: it asks for a path, lets the screen settle, gets the picture
// from renderViewImage or captureViewImage as printSettings directs, and hands it to
// writePictureFile. lastImageType carries the type of one write into the next dialog's filter and
// default extension.
enum SpTimageTYPE : uint8_t { kImageJpeg = 0, kImageBmp = 1 };
// The type of the last image written, for the run only: it orders the dialog's filter.
uint8_t lastImageType = kImageBmp;

constexpr int32_t kJpegQuality = 100;
// What the screen is given to settle after the menu or dialog closed, in turns of the loop.
constexpr int kSettleTurns = 10;
constexpr unsigned long kSettleMilliseconds = 100;

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "/a.b/picture" has no extension and is
    // therefore written as JPEG.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return trimmed(path.substr(dot + 1));
}

bool isBmpExtension(const std::string& extension)
{
    if (extension.size() != 3) return false;
    const char* bmp = "bmp";
    // The cast matters because tolower is undefined for negative char values, which bytes of a
    // UTF-8 path can be.
    for (size_t i = 0; i < 3; ++i)
        if (char(std::tolower(static_cast<unsigned char>(extension[i]))) != bmp[i]) return false;
    return true;
}

void setClearColour(bool white)
{
    if (white) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        return;
    }
    const SpTcolor* background = colorTable.backgroundColor;
    // Without a background colour in the table the clear colour stays as it was.
    if (background) glClearColor(background->red, background->green, background->blue, 1.0f);
}

void logOutcome(bool written, const std::string& path)
{
    SpTmsgLOG& log = written ? msgLog.appendInfoTag() : msgLog.appendErrorTag();
    log.appendStringId(written ? 62513 : 62514).appendChar(u' ').appendText(SpTwstr::fromUtf8(path).buffer).endLine();
}

} // namespace

void settleScreen(CMainFrame& frame)
{
    frame.Refresh();
    frame.Update();
    for (int turn = 0; turn < kSettleTurns; ++turn) {
        // Handling pending events lets the repaint happen between the pauses; true keeps wxWidgets
        // from complaining when a yield is already under way.
        wxTheApp->Yield(true);
        wxMilliSleep(kSettleMilliseconds);
    }
}

std::unique_ptr<qvxgui::SpTdib> captureViewImage(CMainFrame& frame, bool white)
{
    CQuarvexView* view = frame.view;
    if (!view || !view->makeCurrent()) return nullptr;
    if (white) setClearColour(true);
    std::unique_ptr<qvxgui::SpTdib> picture;
    if (printSettings.areaOnly3D) {
        qvxgui::SpTrgbIMAGE image;
        if (view->readBackBuffer(image)) picture = qvxgui::dibFromRgb(image);
    } else {
        // This branch copies what the screen shows, so the repaint with the chosen clear colour
        // has to arrive there before the capture.
        view->Refresh(false);
        settleScreen(frame);
        picture = qvxgui::captureWindowDib(&frame, 1);
    }
    if (white) {
        // Made current again because settleScreen ran other events, which may have switched
        // contexts. The background is restored even when the capture gave no picture.
        view->makeCurrent();
        setClearColour(false);
        view->Refresh(false);
    }
    return picture;
}

std::unique_ptr<qvxgui::SpTdib> renderViewImage(CQuarvexView& view)
{
    const int32_t m = printSettings.imageSizeMultiple;
    int32_t width = 0, height = 0;
    view.clientSize(width, height);
    // Computed in double, so a large window cannot overflow 32 bits before the test. A 1920 x 1080
    // view passes at multiple 3 (18,662,400 pixels) and is refused at 4 (33,177,600).
    const double pixels = double(width) * m * double(height) * m;
    if (pixels > kMaxOffscreenPixels) {
        // Refused like a print that would be too large, before anything is allocated.
        msgLog.appendErrorTag()
            .appendNarrowText(("Image of " + std::to_string(width * m) + " x " + std::to_string(height * m) +
                               " pixels is larger than 20000000 pixels")
                                  .c_str())
            .endLine();
        return nullptr;
    }
    std::vector<uint8_t> rgb;
    if (!renderViewOffscreen(view, width * m, height * m, m, m, rgb)) return nullptr;
    return qvxgui::dibFromRgb(rgb.data(), width * m, height * m, 3);
}

void writePictureFile(const qvxgui::SpTdib& picture, const std::string& path)
{
    // The writers take a pointer to a non-const picture, so they get a copy and the caller's stays
    // unchanged.
    qvxgui::SpTdib copy = picture;
    bool written = false;
    if (isBmpExtension(extensionOf(path))) {
        // Set before the write, so the next dialog offers this type first even if the write fails.
        lastImageType = kImageBmp;
        written = qvxgui::writeBmpFile(&copy, path) == qvxgui::kBmpWritten;
    } else {
        lastImageType = kImageJpeg;
        std::string error;
        try {
            // A JPEG exception ends here as a failed write, so the outcome is still logged and the
            // caller can finish its command.
            written = qvxgui::writeJpegFile(&copy, kJpegQuality, path, &error);
        } catch (const qvxgui::SpTjpegERROR&) {
            written = false;
        }
    }
    logOutcome(written, path);
}

const char16_t* imageFileFilter()
{
    return lastImageType == kImageBmp ? u"Bitmap Files (*.bmp)|*.bmp|JPeg Files (*.jpg;*.jpeg)|*.jpg;*.jpeg||"
                                      : u"JPeg Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmap Files (*.bmp)|*.bmp||";
}

void writeImageFile(CMainFrame& frame)
{
    msgLog.appendNarrowText("-------- Write Image File").endLine();
    setStatusBarText(loadString(62345));
    SpTwstr chosen;
    const char16_t* extension = lastImageType == kImageBmp ? u"bmp" : u"jpg";
    // A missing file port is treated like a cancelled dialog. Both ways out of this function call
    // proceed().
    if (!windowPorts.files ||
        !windowPorts.files->chooseFileWithOptions(true, imageFileFilter(), extension, chosen, imageOptionsCallback)) {
        operationManager.proceed();
        return;
    }
    const std::string path = chosen.toUtf8();
    settleScreen(frame);
    std::unique_ptr<qvxgui::SpTdib> picture;
    // Multiple 1 needs no second rendering and takes the captured view instead; the whole window
    // is captured whatever the multiple is.
    if (printSettings.areaOnly3D && printSettings.imageSizeMultiple != 1) {
        if (frame.view) picture = renderViewImage(*frame.view);
    } else {
        picture = captureViewImage(frame, false);
    }
    if (picture) writePictureFile(*picture, path);
    if (frame.view) frame.view->Refresh(false);
    operationManager.proceed();
}
