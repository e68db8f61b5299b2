// Shortening titles of the frame's menu bar.
#include "platform/gui/MenuBarTitles.h"

#include <wx/menu.h>

#include <dlfcn.h>

namespace {

// The toolkit's own headers are not among the build's packages; its few calls are looked up in
// the running process, which loaded the toolkit with the window library.
using ChildOfBin = void* (*)(void*);
using TypeOfLabel = unsigned long (*)();
using InstanceIsA = int (*)(void*, unsigned long);
using SetEllipsize = void (*)(void*, int);
// The toolkit's "ellipsis at the end" mode.
constexpr int kEllipsizeEnd = 3;

template <class Call>
Call lookUp(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, name));
}

} // namespace

bool qvxgui::letMenuTitlesShorten(wxMenuBar& bar)
{
#ifdef __WXGTK__
    const auto childOf = lookUp<ChildOfBin>("gtk_bin_get_child");
    const auto labelType = lookUp<TypeOfLabel>("gtk_label_get_type");
    const auto isA = lookUp<InstanceIsA>("g_type_check_instance_is_a");
    const auto ellipsize = lookUp<SetEllipsize>("gtk_label_set_ellipsize");
    if (!childOf || !labelType || !isA || !ellipsize) return false;
    bool all = true;
    for (size_t i = 0; i < bar.GetMenuCount(); ++i) {
        // The title item of a top-level menu holds the title's label.
        void* item = bar.GetMenu(i)->m_owner;
        void* label = item ? childOf(item) : nullptr;
        if (!label || !isA(label, labelType())) {
            all = false;
            continue;
        }
        ellipsize(label, kEllipsizeEnd);
    }
    return all;
#else
    (void)bar;
    return false;
#endif
}
