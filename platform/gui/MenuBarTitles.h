// The titles of the frame's menu bar, which shorten with an ellipsis when the frame is narrower
// than the bar's natural width, so that the bar never holds the frame wider than the rest needs.
#pragma once

class wxMenuBar;

namespace qvxgui {

// Lets every top-level title of the bar shorten; false when the toolkit offers no such titles
// (the bar then keeps its full width as the frame's minimum).
bool letMenuTitlesShorten(wxMenuBar& bar);

} // namespace qvxgui
