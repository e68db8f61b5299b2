// GLX frame-buffer configurations read into pixel-format records.
#include "platform/gui/GlxPixelFormats.h"

#include <wx/glcanvas.h>
#include <wx/utils.h>

#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace qvxgui {

namespace {

int configValue(Display* display, GLXFBConfig config, int attribute)
{
    int value = 0;
    return glXGetFBConfigAttrib(display, config, attribute, &value) == Success ? value : 0;
}

// Storage bits of each visual depth the server keeps pixels in.
std::map<int, int> bitsPerPixelOfDepths(Display* display)
{
    std::map<int, int> bits;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    for (int i = 0; formats && i < count; ++i) bits[formats[i].depth] = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bits;
}

bool hasExtension(const char* list, const char* name)
{
    const size_t length = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}

// Whether the screen's renderer is the software one; asked of the renderer when it can answer
// without a context, else told by the environment variable that forces it.
bool softwareRenderer(Display* display, int screen)
{
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::strcmp(forced, "0") != 0) return true;
    if (!hasExtension(glXQueryExtensionsString(display, screen), "GLX_MESA_query_renderer")) return false;
    using QueryInteger = Bool (*)(Display*, int, int, int, unsigned int*);
    auto query = reinterpret_cast<QueryInteger>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXQueryRendererIntegerMESA")));
    unsigned int accelerated = 1;
    return query && query(display, screen, 0, GLX_RENDERER_ACCELERATED_MESA, &accelerated) && accelerated == 0;
}

uint8_t clampBits(int bits)
{
    return static_cast<uint8_t>(bits < 0 ? 0 : bits > 255 ? 255 : bits);
}

SpTpixelFORMAT describeConfig(Display* display, GLXFBConfig config, bool software, const std::map<int, int>& storage)
{
    SpTpixelFORMAT format;
    format.configId = configValue(display, config, GLX_FBCONFIG_ID);
    if (configValue(display, config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) format.flags |= kPixelDrawToWindow;
    if (configValue(display, config, GLX_DOUBLEBUFFER)) format.flags |= kPixelDoubleBuffer;
    if (software || configValue(display, config, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG)
        format.flags |= kPixelGenericFormat;
    const int renderTypes = configValue(display, config, GLX_RENDER_TYPE);
    format.pixelType = (renderTypes & GLX_RGBA_BIT) ? kPixelTypeRgba : kPixelTypeColorIndex;
    format.depthBits = clampBits(configValue(display, config, GLX_DEPTH_SIZE));
    format.redBits = clampBits(configValue(display, config, GLX_RED_SIZE));
    format.greenBits = clampBits(configValue(display, config, GLX_GREEN_SIZE));
    format.blueBits = clampBits(configValue(display, config, GLX_BLUE_SIZE));
    format.alphaBits = clampBits(configValue(display, config, GLX_ALPHA_SIZE));
    int colorBits = configValue(display, config, GLX_BUFFER_SIZE);
    // Only a configuration with an X visual can draw into a window with OpenGL.
    if (XVisualInfo* visual = glXGetVisualFromFBConfig(display, config)) {
        format.flags |= kPixelSupportOpenGL;
        const auto stored = storage.find(visual->depth);
        if (stored != storage.end() && stored->second > colorBits) colorBits = stored->second;
        const int visualClass = visual->c_class;
        if (visualClass == PseudoColor || visualClass == GrayScale) format.flags |= kPixelNeedPalette;
        XFree(visual);
    }
    format.colorBits = clampBits(colorBits);
    return format;
}

} // namespace

std::vector<SpTpixelFORMAT> describeDisplayPixelFormats()
{
    std::vector<SpTpixelFORMAT> formats;
    Display* display = wxGetX11Display();
    int errorBase = 0, eventBase = 0;
    if (!display || !glXQueryExtension(display, &errorBase, &eventBase)) return formats;
    const int screen = DefaultScreen(display);
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, screen, &count);
    if (!configs) return formats;
    const bool software = softwareRenderer(display, screen);
    const std::map<int, int> storage = bitsPerPixelOfDepths(display);
    for (int i = 0; i < count; ++i) formats.push_back(describeConfig(display, configs[i], software, storage));
    XFree(configs);
    return formats;
}

void selectConfiguration(wxGLAttributes& attributes, int32_t configId)
{
    // GLX ignores every other attribute when a configuration id is given.
    attributes.AddAttribute(GLX_FBCONFIG_ID);
    attributes.AddAttribute(configId);
    attributes.EndList();
}

void useSoftwareRenderer()
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

} // namespace qvxgui
