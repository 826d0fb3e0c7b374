// The public GIF conformance suite (VUEPAK_SUITE_DIR): every picture
// decodes without a fault; where this system shares the picture's meaning
// the screen matches the oracle, and, for still pictures that cover their
// logical screen opaquely, the suite's own expected frame.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gif/gif_decoder.h"
#include "gif_writer.h"
#include "oracle.h"
#include "pcvideo/pcvideo.h"

namespace {

const std::string suite_dir = VUEPAK_SUITE_DIR;

std::vector<std::string> suite_files(const char* ending) {
    std::vector<std::string> out;
    DIR* dir = opendir(suite_dir.c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        size_t n = strlen(ending);
        if (name.size() > n && name.compare(name.size() - n, n, ending) == 0) out.push_back(name);
    }
    closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

// key = value lines of a test's .conf, sections flattened as "section.key".
std::map<std::string, std::string> read_conf(const std::string& path) {
    std::map<std::string, std::string> out;
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return out;
    char line[512];
    std::string section;
    while (fgets(line, sizeof line, f)) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (s.empty() || s[0] == '#') continue;
        if (s[0] == '[') {
            section = s.substr(1, s.find(']') - 1);
            continue;
        }
        size_t eq = s.find(" = ");
        if (eq != std::string::npos) out[section + "." + s.substr(0, eq)] = s.substr(eq + 3);
    }
    fclose(f);
    return out;
}

// Pictures whose meaning this system does not share with the oracle's
// reading by giflib, and why.
const std::map<std::string, std::string> oracle_differs = {
    {"extra-pixels.gif", "data beyond the last row start again at row 0"},
};

// Still pictures whose suite frame this system does not show, and why.
const std::map<std::string, std::string> frame_differs = {
    {"high-color.gif", "each local table reloads the DAC from entry 0, recolouring the "
                       "images drawn before it"},
};

class GifSuite : public ::testing::Test {
protected:
    void SetUp() override {
        if (suite_files(".gif").empty())
            GTEST_SKIP() << "GIF suite not found at " << suite_dir << "; skipped";
        gif_reset_progressive();
    }
};

TEST_F(GifSuite, EveryPictureDecodesAndMatchesTheOracleWhereMeaningIsShared) {
    int compared = 0;
    for (const std::string& name : suite_files(".gif")) {
        for (bool autoscale : {false, true}) {
            SCOPED_TRACE(name + (autoscale ? ", autoscale" : ""));
            ASSERT_EQ(oracle::start_display(pcvideo::KIND_SVGA_S3, 2), 2);
            gifw::Bytes gif = gifw::read_file(suite_dir + "/" + name);
            ASSERT_FALSE(gif.empty());
            oracle::Decode d = oracle::decode_bytes(gif, autoscale);
            EXPECT_TRUE(d.result == GIF_OK || d.result == GIF_DAMAGED) << "result " << d.result;
            if (!d.oracle_ok || oracle_differs.count(name)) {
                if (!autoscale)
                    printf("not compared: %s (result %d; %s)\n", name.c_str(), d.result,
                           d.oracle_ok ? oracle_differs.at(name).c_str() : d.oracle_error.c_str());
                continue;
            }
            EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
            compared++;
        }
    }
    printf("%d decodes compared with the oracle\n", compared);
}

TEST_F(GifSuite, StillPicturesMatchTheSuitesFramesWhereOpaque) {
    // Each opaque pixel of the expected frame, taken to 6 bits, against the
    // DAC colour of the screen pixel at the same place in the logical
    // screen. Pictures with fewer than 6 bits per primary are converted
    // otherwise on purpose and are left out.
    int compared = 0;
    for (const std::string& conf_name : suite_files(".conf")) {
        std::map<std::string, std::string> conf = read_conf(suite_dir + "/" + conf_name);
        if (conf["config.frames"] != "frame0") continue;
        std::string name = conf["config.input"];
        gifw::Bytes gif = gifw::read_file(suite_dir + "/" + name);
        gifw::Bytes frame = gifw::read_file(suite_dir + "/" + conf["frame0.pixels"]);
        int width = atoi(conf["config.width"].c_str());
        int height = atoi(conf["config.height"].c_str());
        if (gif.size() < 13 || ((gif[10] >> 4) & 7) < 5) continue;
        if (frame.size() != (size_t)width * height * 4 || oracle_differs.count(name) ||
            frame_differs.count(name))
            continue;
        SCOPED_TRACE(name);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_SVGA_S3, 2), 2);
        oracle::Decode d = oracle::decode_bytes(gif);
        EXPECT_TRUE(d.result == GIF_OK || d.result == GIF_DAMAGED) << "result " << d.result;
        int wrong = 0, opaque = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                const uint8_t* want = &frame[((size_t)y * width + x) * 4];
                int sx = gif_decoder.origin_x + x, sy = gif_decoder.origin_y + y;
                if (want[3] != 255 || sx < 0 || sy < 0 || sx >= 640 || sy >= 480) continue;
                opaque++;
                uint8_t index = d.actual.pixels[(size_t)sy * 640 + sx];
                for (int k = 0; k < 3; k++) wrong += d.actual.dac[3 * index + k] != want[k] >> 2;
            }
        EXPECT_EQ(wrong, 0);
        if (opaque) compared++;
    }
    printf("%d pictures compared with the suite's frames\n", compared);
}

}  // namespace
