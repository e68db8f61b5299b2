// The device a page is drawn on when a print goes to a file: a graphics context over the toolkit's
// native drawing context, made through a hook that a test fills to have none.
#pragma once
#include <functional>

class wxGraphicsContext;

namespace qvxgui {

struct SpTprintDEVICEhooks {
    // Empty: the toolkit's cairo renderer makes the context.
    std::function<wxGraphicsContext*(void* native)> makeContext;
};
extern SpTprintDEVICEhooks printDeviceHooks;

// A new context over the native one (a cairo_t), or null when none can be made.
wxGraphicsContext* makePrintContext(void* native);

} // namespace qvxgui
