// Centring the view in the real window under Xvfb, on a file Open CASCADE writes: a cylinder of
// radius 5 and height 20 standing on the origin between two 10 x 10 x 10 boxes. Picked Point
// (33028) on a corner of the right box brings that vertex to the view's centre; Face Point
// (33070) on the right box's top face seen from the front brings the clicked point there and
// zooms in by the rule (0.8 times the face's reach, at most five times); Face Axis (33071) on the
// cylinder seen from the top turns the view down its axis: a disc, centred, zoomed to 2.5 times
// the reach. Where each shape must show is worked out from the pictures before the command, the
// zoom rule and the shapes' sizes.
#include "WindowRoad.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <vector>

namespace {

using namespace qvxtest;

// A connected run of pixels that are not the background: its box and count.
struct Blob {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    size_t count = 0;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    double cx() const { return (x0 + x1 + 1) / 2.0; }
    double cy() const { return (y0 + y1 + 1) / 2.0; }
};

// The picture's most frequent colour.
std::array<uint8_t, 3> background(const Picture& p)
{
    std::map<std::array<uint8_t, 3>, size_t> counts;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) ++counts[p.at(x, y)];
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

bool inked(const Picture& p, int x, int y, const std::array<uint8_t, 3>& bg)
{
    const auto c = p.at(x, y);
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(c[size_t(k)]) - int(bg[size_t(k)])) > 24) return true;
    return false;
}

// The blob holding (x, y), four-connected; empty when that pixel is background.
Blob blobAt(const Picture& p, int x, int y, const std::array<uint8_t, 3>& bg, std::vector<char>& seen)
{
    Blob b;
    if (seen.empty()) seen.assign(size_t(p.width) * size_t(p.height), 0);
    std::vector<std::pair<int, int>> stack{{x, y}};
    while (!stack.empty()) {
        const auto [u, v] = stack.back();
        stack.pop_back();
        if (u < 0 || v < 0 || u >= p.width || v >= p.height) continue;
        char& mark = seen[size_t(v) * size_t(p.width) + size_t(u)];
        if (mark || !inked(p, u, v, bg)) continue;
        mark = 1;
        ++b.count;
        b.x0 = std::min(b.x0, u), b.x1 = std::max(b.x1, u), b.y0 = std::min(b.y0, v), b.y1 = std::max(b.y1, v);
        stack.insert(stack.end(), {{u + 1, v}, {u - 1, v}, {u, v + 1}, {u, v - 1}});
    }
    return b;
}

Blob blobAt(const Picture& p, int x, int y)
{
    std::vector<char> seen;
    return blobAt(p, x, y, background(p), seen);
}

// The blob of more than a hundred pixels lying farthest right (the corner axes are smaller).
Blob rightmostBlob(const Picture& p)
{
    std::vector<char> seen;
    const auto bg = background(p);
    Blob best;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Blob b = blobAt(p, x, y, bg, seen);
            if (b.count > 100 && (best.count == 0 || b.cx() > best.cx())) best = b;
        }
    return best;
}

// The half-height the zoom leaves: 2.5 (axis) or 0.8 (face) times the reach, or a fifth of the
// former half-height when that is more; never more than before.
double zoomedHalf(double half, double reach, double fit)
{
    return half > fit * reach ? std::max(0.2 * half, fit * reach) : half;
}

constexpr int kWidth = 320, kHeight = 240;
// The view's half-height spans half the window's height.
constexpr double kHalfPixels = kHeight / 2.0;

class ViewCentringRoad : public WindowRoad {
protected:
    void SetUp() override
    {
        WindowRoad::SetUp();
        if (IsSkipped()) return;
        if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw missing";
        drawOutput(dir, "pcylinder c 5 20\nbox r 20 -5 0 10 10 10\nbox l -30 -5 0 10 10 10\nXNewDoc D\n"
                        "XAddShape D c 0\nXAddShape D r 0\nXAddShape D l 0\nWriteStep D {" +
                            (dir / "shapes.stp").string() + "}\n");
        ASSERT_TRUE(fs::exists(dir / "shapes.stp"));
    }
    static std::string opened() { return "size 320 240\nopen shapes.stp\n"; }
};

} // namespace

TEST_F(ViewCentringRoad, TheFacePointComesToTheCentreAndTheAxisTurnsToTheViewer)
{
    // Front (32851) looks down z; Top (32855) across the cylinder's side, whose middle the fitted
    // view's centre shows.
    ASSERT_EQ(run(opened() + "command 32851\nsnapshot front\ncommand 32855\nsnapshot top\nquit\n"), 0) << errors;
    const Picture front = picture("front"), top = picture("top");
    ASSERT_EQ(front.width, kWidth);
    ASSERT_EQ(front.height, kHeight);
    const Blob box = rightmostBlob(front);
    ASSERT_GT(box.count, 100u);
    EXPECT_NEAR(box.width(), box.height(), 2) << "the top face of a cube, seen square";
    const int clickX = int(box.cx()), clickY = int(box.cy());
    const Blob side = blobAt(top, kWidth / 2, kHeight / 2);
    ASSERT_GT(side.count, 100u);
    EXPECT_NEAR(double(std::max(side.width(), side.height())) / std::min(side.width(), side.height()), 2, 0.1)
        << "the cylinder's side, 20 by 10";

    const std::string click = "mouse down left " + std::to_string(clickX) + " " + std::to_string(clickY) +
                              "\nmouse up left " + std::to_string(clickX) + " " + std::to_string(clickY) + "\n";
    // Picked Point (33028) at the box's top right corner, a vertex; Front again fits as before.
    const std::string corner = "mouse down left " + std::to_string(box.x1) + " " + std::to_string(box.y0) +
                               "\nmouse up left " + std::to_string(box.x1) + " " + std::to_string(box.y0) + "\n";
    ASSERT_EQ(run(opened() + "command 32851\ncommand 33028\n" + corner + "snapshot corner\ncommand 32851\n" +
                  "command 33070\n" + click + "snapshot face\ncommand 32855\ncommand 33071\n" +
                  "mouse down left 160 120\nmouse up left 160 120\nsnapshot axis\npane log\nquit\n"),
              0)
        << errors;

    // Corner: the vertex comes to the centre, the zoom stays; the box now lies left of and below it.
    const Blob moved = rightmostBlob(picture("corner"));
    EXPECT_NEAR(moved.width(), box.width(), 1);
    EXPECT_NEAR(moved.x1 + 0.5, kWidth / 2.0, 1.5);
    EXPECT_NEAR(moved.y0 + 0.5, kHeight / 2.0, 1.5);

    // Face: the clicked point comes to the centre, and everything grows about it by k.
    const double frontHalf = kHalfPixels * 10.0 / box.width();
    const double k = frontHalf / zoomedHalf(frontHalf, std::sqrt(50.0), 0.8);
    EXPECT_GT(k, 1.5) << "the fitted view is wide enough to zoom in";
    const Blob face = blobAt(picture("face"), kWidth / 2, kHeight / 2);
    EXPECT_NEAR(face.width(), box.width() * k, 2 + k);
    EXPECT_NEAR(face.height(), box.height() * k, 2 + k);
    EXPECT_NEAR(face.cx(), kWidth / 2.0 + (box.cx() - clickX) * k, 1 + k);
    EXPECT_NEAR(face.cy(), kHeight / 2.0 + (box.cy() - clickY) * k, 1 + k);
    EXPECT_GT(double(face.count) / (face.width() * face.height()), 0.95) << "a square face";

    // Axis: the top disc (radius 5) centred exactly, the view zoomed to 2.5 times the reach of the
    // cylinder's box corners from the axis (sqrt 50).
    const double topHalf = kHalfPixels * 20.0 / std::max(side.width(), side.height());
    const double diameter = 10.0 * kHalfPixels / zoomedHalf(topHalf, std::sqrt(50.0), 2.5);
    const Blob disc = blobAt(picture("axis"), kWidth / 2, kHeight / 2);
    EXPECT_NEAR(disc.width(), diameter, 2);
    EXPECT_NEAR(disc.height(), diameter, 2);
    EXPECT_NEAR(disc.cx(), kWidth / 2.0, 1.5);
    EXPECT_NEAR(disc.cy(), kHeight / 2.0, 1.5);
    EXPECT_NEAR(double(disc.count) / (disc.width() * disc.height()), std::numbers::pi / 4, 0.05) << "a disc";
}

// A planar face has no axis: the message, and the view stays as it was.
TEST_F(ViewCentringRoad, APlanarFaceHasNoAxis)
{
    ASSERT_EQ(run(opened() + "command 32851\nsnapshot before\ncommand 33071\nmouse down left 160 120\n"
                             "mouse up left 160 120\nsnapshot after\npane log\nquit\n"),
              0)
        << errors;
    const std::string log = readText(dir / "log");
    EXPECT_NE(log.find("Surface/Face does not have an axis."), std::string::npos) << log;
    EXPECT_EQ(differingPixels(picture("before"), picture("after")), 0u);
}
