// Each View menu command that changes what the view shows, chosen from the menu on an open screw,
// changes the picture: standard views, draw modes, global axes and colours.
#include "WindowRoad.h"
#include "support/Corpus.h"

#include <string>
#include <vector>

namespace {

class ViewMenuRoad : public qvxtest::WindowRoad {};

} // namespace

TEST_F(ViewMenuRoad, EveryViewChangingItemChangesTheSnapshot)
{
    if (IsSkipped()) return;
    const std::string screw = qvxtest::corpusFile("step/screw.step").string();
    // A model opens seen from the front, so Front comes second; no item follows its opposite,
    // whose picture of a turned part could be a mirror image alike.
    const std::vector<std::string> items = {
        "Standard Views > Top (-Y)", "Standard Views > Front (-Z)", "Standard Views > Left (+X)",
        "Standard Views > Bottom (+Y)", "Standard Views > Back (+Z)", "Standard Views > Right (-X)",
        "Standard Views > Isometric", "Standard Views > Anisometric",
        "Draw Mode > Wire", "Draw Mode > Hidden Line Wire", "Draw Mode > Shaded Edge",
        "Draw Mode > Boundary Wire", "Draw Mode > Shaded",
        "Global Coordinate Axes > Show at Origin", "Global Coordinate Axes > Show at Screen Center",
        "Global Coordinate Axes > Hide", "Global Coordinate Axes > Show at LL Corner",
        "Draw in Random Color > Color Objects/Faces", "Draw in Random Color > Color Objects/Bodies",
        "Draw in Object Color",
    };
    std::string script = "size 320 240\nopen " + screw + "\nsnapshot s0\n";
    for (size_t i = 0; i < items.size(); ++i)
        script += "menu View > " + items[i] + "\nsnapshot s" + std::to_string(i + 1) + "\n";
    ASSERT_EQ(run(script + "quit\n"), 0) << errors;
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_GT(qvxtest::differingPixels(picture("s" + std::to_string(i)), picture("s" + std::to_string(i + 1))), 0u)
            << items[i];
}
