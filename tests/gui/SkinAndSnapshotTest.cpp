// The committed skin pictures keep the names, sizes and picture layouts the panel is built on, and
// tzm-snapshot writes the panel's picture for the state it is given and refuses bad arguments.
#include "BitmapDecoder.h"
#include "PanelSnapshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Width, height and PNG colour type straight from the file's header.
struct PngHeader {
    uint32_t width = 0, height = 0;
    int colourType = -1;
};

PngHeader readHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char bytes[26] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    PngHeader header;
    if (!in) return header;
    auto word = [&](int at) {
        return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
               (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    header.width = word(16);
    header.height = word(20);
    header.colourType = bytes[25];
    return header;
}

TEST(SkinPictures, KeepTheirNamesSizesAndLayouts) {
    const struct {
        const char* name;
        uint32_t width, height;
    } pictures[] = {
        {"Background.png", 588, 120}, // one picture
        {"Knob.png", 75, 75 * 61},    // 61 positions, 0 at the top
        {"Button.png", 36, 36 * 2},   // off above lit
        {"MeterGR.png", 69, 19 * 11}, // none lit, then one lamp from the right to the left
        {"About.png", 588, 120},
    };
    for (const auto& p : pictures) {
        const PngHeader header = readHeader(std::string(TZM_RESOURCE_DIR) + "/" + p.name);
        EXPECT_EQ(header.width, p.width) << p.name;
        EXPECT_EQ(header.height, p.height) << p.name;
    }
    EXPECT_EQ(readHeader(std::string(TZM_RESOURCE_DIR) + "/Background.png").colourType, 2) << "RGB, no alpha";
}

int run(const std::string& arguments) {
    const int status =
        std::system((std::string(TZM_SNAPSHOT_PATH) + " " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SnapshotTool : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("tzm-snapshot-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(SnapshotTool, RefusesBadArgumentsAndWritesNothing) {
    const std::string out = (folder / "panel.png").string();
    const char* bad[] = {"--meter", "Nonsense=1", "3=1.5", "3=x", "=1", "9=0.5", "--meter -1", "--fast"};
    for (const char* arguments : bad) {
        EXPECT_EQ(run(out + " " + arguments), 2) << arguments;
        EXPECT_FALSE(std::filesystem::exists(out)) << arguments;
    }
    EXPECT_EQ(run(""), 2) << "no output named";
    EXPECT_EQ(run("--mono"), 2) << "an option where the output belongs";
    EXPECT_EQ(run((folder / "missing" / "panel.png").string()), 1) << "a folder that does not exist";
}

TEST_F(SnapshotTool, WritesThePanelForTheGivenState) {
    const std::string out = (folder / "panel.png").string();
    ASSERT_EQ(run(out + " S-Reduction=0.5 filter=1 1=1 --meter 0.3"), 0);
    std::ifstream file(out, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const kit::PixelBuffer written = kit::decodePng(bytes.data(), bytes.size());
    ASSERT_FALSE(written.isEmpty());
    snapshot::PanelState state;
    state.parameters = {{3, 0.5f}, {5, 1.0f}, {1, 1.0f}};
    state.meter = 0.3f;
    std::string error;
    const kit::PixelBuffer expected = snapshot::renderPanel(state, error);
    ASSERT_FALSE(expected.isEmpty()) << error;
    ASSERT_EQ(written.width(), 588);
    ASSERT_EQ(written.height(), 120);
    int differing = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 588; ++x) {
            const uint32_t pa = written.view().pixel(x, y);
            const uint32_t pb = expected.view().pixel(x, y);
            if ((pa & kit::kPixelRgbMask) != (pb & kit::kPixelRgbMask)) ++differing;
        }
    EXPECT_EQ(differing, 0);
    // The default panel differs from it: the state really reached the picture.
    snapshot::PanelState defaults;
    const kit::PixelBuffer plain = snapshot::renderPanel(defaults, error);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_NE(
        std::memcmp(plain.view().data, expected.view().data, 120 * static_cast<size_t>(plain.view().stride)),
        0);
    // Only the finished file is left: the temporary name was renamed.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

} // namespace
