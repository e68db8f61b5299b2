// Resizable dialogs: the anchor arithmetic and the dialog that applies it.
#include "app/dialogs/CVarDialog.h"

namespace {

// One axis of a control: its near and far edge for the dialog's extent now.
void placeAxis(int32_t near, int32_t far, int32_t rule, double factor, int32_t shift, int32_t& newNear, int32_t& newFar)
{
    const bool keepSize = rule & kAnchorKeepSize, farFixed = rule & kAnchorFarFixed;
    // The near edge is settled first, since a kept size is measured from it below. Near-fixed wins
    // over the other bits; otherwise a kept size moves with the full shift only when the far edge
    // is fixed too.
    if (rule & kAnchorNearFixed)
        newNear = near;
    else if (keepSize && farFixed)
        newNear = near + shift;
    else
        newNear = int32_t(near * factor);
    // Far-fixed wins over keep-size, so with all three bits set the control stretches. Take edges
    // 10 and 60 in a dialog growing from 200 to 300 (factor 1.5, shift 100): rule 0 gives 15 and
    // 90, keep-size 15 and 65, near and far fixed 10 and 160.
    if (farFixed)
        newFar = far + shift;
    else if (keepSize)
        newFar = newNear + (far - near);
    else
        newFar = int32_t(far * factor);
}

} // namespace

void SpTcontrolLAYOUT::capture(const SpTlayoutRECT& rect)
{
    // The rules go with the anchors, so setAnchor has to be called again after a new capture.
    anchors.clear();
    window = rect;
}

void SpTcontrolLAYOUT::add(void* control, const SpTlayoutRECT& rect)
{
    anchors.push_back(SpTcontrolANCHOR{rect, control, 0, 0});
}

bool SpTcontrolLAYOUT::setAnchor(const void* control, int32_t horizontal, int32_t vertical)
{
    for (SpTcontrolANCHOR& anchor : anchors)
        if (anchor.control == control) {
            anchor.horizontal = horizontal;
            anchor.vertical = vertical;
            return true;
        }
    return false;
}

std::vector<SpTlayoutRECT> SpTcontrolLAYOUT::relayout(const SpTlayoutRECT& now) const
{
    // Works from the captured rectangles and not from the last placement, so truncation errors do
    // not add up over many resizes.
    const int32_t wasWidth = window.right - window.left, wasHeight = window.bottom - window.top;
    const int32_t width = now.right - now.left, height = now.bottom - now.top;
    // A dialog captured without extent scales nothing.
    const double fx = wasWidth > 0 ? double(width) / wasWidth : 1.0;
    const double fy = wasHeight > 0 ? double(height) / wasHeight : 1.0;
    std::vector<SpTlayoutRECT> placed;
    placed.reserve(anchors.size());
    for (const SpTcontrolANCHOR& a : anchors) {
        SpTlayoutRECT r;
        placeAxis(a.captured.left, a.captured.right, a.horizontal, fx, width - wasWidth, r.left, r.right);
        placeAxis(a.captured.top, a.captured.bottom, a.vertical, fy, height - wasHeight, r.top, r.bottom);
        placed.push_back(r);
    }
    return placed;
}

CVarDialog::CVarDialog(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    Bind(wxEVT_SIZE, &CVarDialog::onSize, this);
}

void CVarDialog::captureLayout()
{
    // Measures the whole window, as onSize does; the two must agree or the shift would be wrong.
    // Only extents enter the arithmetic, so moving the dialog changes nothing.
    const wxRect frame = GetRect();
    layout.capture({frame.x, frame.y, frame.x + frame.width, frame.y + frame.height});
    for (wxWindow* child : GetChildren()) {
        const wxRect r = child->GetRect();
        layout.add(child, {r.x, r.y, r.x + r.width, r.y + r.height});
    }
}

bool CVarDialog::setAnchor(int id, int32_t horizontal, int32_t vertical)
{
    wxWindow* control = FindWindow(id);
    // The search by id also reaches nested controls, but only direct children are captured, so a
    // nested one gives false.
    return control && layout.setAnchor(control, horizontal, vertical);
}

void CVarDialog::onSize(wxSizeEvent& event)
{
    event.Skip();
    // Size events that arrive before captureLayout find no anchors and leave the controls alone.
    if (layout.anchors.empty()) return;
    const wxRect frame = GetRect();
    const std::vector<SpTlayoutRECT> placed = layout.relayout({frame.x, frame.y, frame.x + frame.width, frame.y + frame.height});
    for (size_t i = 0; i < placed.size(); ++i) {
        const SpTlayoutRECT& r = placed[i];
        // relayout keeps capture order, so index i pairs each rectangle with its control.
        static_cast<wxWindow*>(layout.anchors[i].control)->SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}
