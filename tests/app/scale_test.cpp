// The built program at the screen scales users set (QT_SCALE_FACTOR) on a private X server:
// the result box is found in a screenshot by where the window puts it, and its frame lines and
// the edges of its scroll bars must be drawn on every side, in the frame colour of scale 1.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using apptest::TempDir;

// A screenshot in 8-bit RGB.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;

    int Lightness(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        const auto c = [&](std::size_t i) { return static_cast<unsigned char>(rgb[at + i]); };
        return (c(0) + c(1) + c(2)) / 3;
    }
};

// Reads a binary PPM ("P6", maximum 255), as ImageMagick writes it.
std::optional<Picture> ReadPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int max = 0;
    Picture p;
    if (!(in >> magic >> p.width >> p.height >> max) || magic != "P6" || max != 255) {
        return std::nullopt;
    }
    in.get();  // the one blank after the header
    const std::size_t size = static_cast<std::size_t>(p.width) * p.height * 3;
    p.rgb = bytes.substr(static_cast<std::size_t>(in.tellg()));
    if (p.rgb.size() < size) return std::nullopt;
    return p;
}

struct Box {
    int left, top, right, bottom;  // device pixels, right and bottom inclusive
};

// What a screenshot shows of the result box's edges.
struct Edges {
    // Columns (for left and right) or rows (top and bottom) near each edge, within three
    // pixels, where the box's middle half is drawn in one line darker than the window.
    int left = 0, right = 0, top = 0, bottom = 0;
    // Lines in the last 20 logical pixels inside the right and bottom edges: the frame and
    // the scroll bar's edge.
    int nearRight = 0, nearBottom = 0;
    int lineLightness = -1;
};

class ScaleTest : public apptest::PortableCopyTest {
  public:
    ScaleTest() : PortableCopyTest("2048x1536x24") {}

    std::vector<std::string> Environment(const std::string& scale) const {
        return DesktopEnvironment({"QT_SCALE_FACTOR=" + scale});
    }

    std::string WaitForWindow(pid_t pid, const std::vector<std::string>& env) const {
        return apptest::Desktop(env).WaitForWindow("Sorvinda", pid, 20s);
    }

    // The window's place and size on the screen, in device pixels.
    std::map<std::string, int> Geometry(const std::string& window,
                                        const std::vector<std::string>& env) const {
        std::map<std::string, int> values;
        const auto out =
            apptest::Capture({"xdotool", "getwindowgeometry", "--shell", window}, env, 10s);
        std::istringstream lines(out.value_or(""));
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(&line[eq + 1]);
        }
        return values;
    }

    static Edges Measure(const Picture& p, const Box& b, double scale) {
        Edges e;
        // Outside the box, right of it: the window's own colour.
        const int window = p.Lightness(std::min(p.width - 1, b.right + static_cast<int>(6 * scale)),
                                       (b.top + b.bottom) / 2);
        const auto dark = [&](int x, int y) { return p.Lightness(x, y) < window - 25; };
        const int midTop = b.top + (b.bottom - b.top) / 4;
        const int midBottom = b.bottom - (b.bottom - b.top) / 4;
        const int midLeft = b.left + (b.right - b.left) / 4;
        const int midRight = b.right - (b.right - b.left) / 4;
        long lineSum = 0;
        int lineCount = 0;
        const auto column = [&](int x) {
            if (x < 0 || x >= p.width) return false;
            int count = 0;
            for (int y = midTop; y <= midBottom; ++y) count += dark(x, y) ? 1 : 0;
            return count * 10 >= (midBottom - midTop + 1) * 9;
        };
        const auto row = [&](int y) {
            if (y < 0 || y >= p.height) return false;
            int count = 0;
            for (int x = midLeft; x <= midRight; ++x) count += dark(x, y) ? 1 : 0;
            return count * 10 >= (midRight - midLeft + 1) * 9;
        };
        for (int d = -3; d <= 3; ++d) {
            if (column(b.left + d)) ++e.left;
            if (column(b.right + d)) {
                ++e.right;
                lineSum += p.Lightness(b.right + d, (midTop + midBottom) / 2);
                ++lineCount;
            }
            if (row(b.top + d)) ++e.top;
            if (row(b.bottom + d)) ++e.bottom;
        }
        const int reach = static_cast<int>(20 * scale);
        for (int x = b.right - reach; x <= b.right + 3; ++x) e.nearRight += column(x) ? 1 : 0;
        for (int y = b.bottom - reach; y <= b.bottom + 3; ++y) e.nearBottom += row(y) ? 1 : 0;
        if (lineCount > 0) e.lineLightness = static_cast<int>(lineSum / lineCount);
        return e;
    }

    // Starts the program at `scale` and measures the result box's edges once it is drawn.
    Edges Run(const std::string& scale) {
        const double s = std::stod(scale);
        const auto env = Environment(scale);
        apptest::Process program(App() + "/Sorvinda", {}, env, root.path());
        const std::string window = WaitForWindow(program.pid(), env);
        EXPECT_FALSE(window.empty()) << scale;
        Edges edges;
        if (window.empty()) return edges;
        // Drawing may trail the mapping; look again until the box is whole or time is up.
        apptest::WaitUntil(
            [&] {
                auto g = Geometry(window, env);
                const auto shot = apptest::Capture(
                    {"import", "-window", "root", "-depth", "8", "ppm:-"}, env, 20s);
                if (!shot || g["HEIGHT"] == 0) return false;
                const auto picture = ReadPpm(*shot);
                if (!picture) return false;
                // The client area (696 x 466 logical) ends the window, under the menu bar;
                // the box lies at 32, 322 in it, 632 x 72.
                const double top = g["HEIGHT"] - 466 * s + 322 * s;
                const Box box{g["X"] + static_cast<int>(std::lround(32 * s)),
                              g["Y"] + static_cast<int>(std::lround(top)),
                              g["X"] + static_cast<int>(std::lround(664 * s)) - 1,
                              g["Y"] + static_cast<int>(std::lround(top + 72 * s)) - 1};
                edges = Measure(*picture, box, s);
                return edges.left > 0 && edges.right > 0 && edges.top > 0 && edges.bottom > 0 &&
                       edges.nearRight >= 2 && edges.nearBottom >= 2;
            },
            10s);
        program.Stop(5s);
        return edges;
    }
};

TEST_F(ScaleTest, ResultBoxFrameAndScrollBarEdgesAreDrawnAtEveryScale) {
    const Edges whole = Run("1");
    ASSERT_GT(whole.right, 0) << "no frame found at scale 1";
    for (const std::string scale : {"1", "1.25", "1.5", "2"}) {
        const Edges e = Run(scale);
        EXPECT_GT(e.left, 0) << scale;
        EXPECT_GT(e.top, 0) << scale;
        EXPECT_GT(e.right, 0) << scale;
        EXPECT_GT(e.bottom, 0) << scale;
        // The scroll bars' own edge lines beside the frame.
        EXPECT_GE(e.nearRight, 2) << scale;
        EXPECT_GE(e.nearBottom, 2) << scale;
        EXPECT_NEAR(e.lineLightness, whole.lineLightness, 24) << scale;
    }
}

}  // namespace
