// Window pictures read from the screen with XGetImage (works under Xvfb), PPM files and the
// desktop's opener.
#include "platform/gui/WindowImage.h"

#include "platform/os/PlatformOs.h"
#include "platform/os/SafeFileWrite.h"

#include <wx/utils.h>
#include <wx/window.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace qvxgui {

namespace {

// The program where starting it by name would find it: the first absolute directory of PATH
// holding it. Empty when none does: a start by name would fail only in the child, after the
// caller was told it started. Relative entries are skipped, so the working folder never supplies
// the program.
std::string findOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const size_t end = rest.find(':');
        const std::string_view folder = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = std::string(folder) + "/" + name;
        if (qvxos::isExecutableFile(candidate)) return candidate;
    }
    return {};
}

int maskShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
}

// The channel's bits scaled to 0..255.
uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (!mask) return 0;
    const int shift = maskShift(mask);
    const unsigned long top = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / top);
}

} // namespace

bool captureWindow(wxWindow* window, SpTrgbIMAGE& image)
{
    if (!window || !window->IsShownOnScreen()) return false;
    return captureScreenRect(window->GetScreenRect(), image);
}

bool captureScreenRect(const wxRect& wanted, SpTrgbIMAGE& image)
{
    Display* display = wxGetX11Display();
    if (!display) return false;
    // Drawing requests still on their way to the server land first.
    XSync(display, False);
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes)) return false;
    const wxRect rect = wanted.Intersect(wxRect(0, 0, attributes.width, attributes.height));
    if (rect.IsEmpty()) return false;
    XImage* picture = XGetImage(display, root, rect.x, rect.y, unsigned(rect.width), unsigned(rect.height), AllPlanes, ZPixmap);
    if (!picture) return false;
    image.width = rect.width;
    image.height = rect.height;
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    uint8_t* out = image.rgb.data();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(picture, x, y);
            *out++ = channel(pixel, picture->red_mask);
            *out++ = channel(pixel, picture->green_mask);
            *out++ = channel(pixel, picture->blue_mask);
        }
    }
    XDestroyImage(picture);
    return true;
}

bool writePpm(const std::string& path, const SpTrgbIMAGE& image)
{
    if (image.width <= 0 || image.height <= 0) return false;
    qvxos::SafeFileWriter writer(path);
    if (!writer.open()) return false;
    const std::string header = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    writer.stream().write(header.data(), static_cast<std::streamsize>(header.size()));
    writer.stream().write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return writer.commit();
}

bool openWithDesktop(const std::string& address)
{
    const std::string opener = findOnPath("xdg-open");
    if (opener.empty()) return false;
    const char* argv[] = {opener.c_str(), address.c_str(), nullptr};
    return wxExecute(argv, wxEXEC_ASYNC) > 0;
}

} // namespace qvxgui
