// Display modes: the choice of index by adapter and memory, the BIOS call
// of every adapter mode row, the screen geometry and height rules, the
// clear of video memory, and the 360 x 480 register set-up.
#include <string.h>

#include <gtest/gtest.h>

#include "svga_test_helpers.h"

using namespace svgatest;
using pcvideo::Config;

namespace {

struct LimitCase {
    // Memory given to the emulated board. The test also expects get_video_memory_kb() to report
    // exactly this size.
    uint32_t kb;
    int16_t requested;
    int16_t expected;
};

// A VESA adapter: the memory alone decides how far an index is lowered.
TEST(SvgaModes, IndexLoweredByVideoMemory) {
    const LimitCase cases[] = {
        {256, 0, 0},   {256, 1, 1},   {256, 2, 1},   {256, 4, 1},   {256, 5, 1},
        {256, 6, 1},   {256, 7, 1},   {256, -1, -1},
        {512, 2, 2},   {512, 3, 3},   {512, 4, 3},   {512, 5, 3},   {512, 6, 3},
        {1024, 3, 3},  {1024, 4, 4},  {1024, 5, 4},  {1024, 6, 4},  {1024, 7, 4},
        {1280, 5, 5},  {1280, 6, 6},  {1280, 7, -1}, {1280, -2, -1},
        {2048, 4, 4},  {2048, 5, 5},  {2048, 6, 6},  {2048, 7, -1},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kb) + " KB, index " + std::to_string(c.requested));
        start(pcvideo::KIND_VESA, c.kb);
        EXPECT_EQ(init_display_mode(c.requested), c.expected);
        EXPECT_EQ(get_mode_index(), c.expected);
        EXPECT_EQ(get_video_memory_kb(), (int16_t)c.kb);
    }
}

struct Geometry {
    int16_t index;
    int16_t width, height;
    // Mode the BIOS was last asked for. Index 6 shows 13h because its 360 x 480 screen is made by
    // reprogramming registers on top of that mode.
    uint16_t bios_mode;
};

TEST(SvgaModes, VesaGeometryOfEveryIndex) {
    const Geometry cases[] = {
        {0, 320, 200, 0x13},   {1, 640, 400, 0x100},  {2, 640, 480, 0x101},
        {3, 800, 600, 0x103},  {4, 1024, 768, 0x105}, {5, 1280, 1024, 0x107},
        {6, 360, 480, 0x13},
    };
    start(pcvideo::KIND_SVGA_S3);
    for (const Geometry& g : cases) {
        SCOPED_TRACE("index " + std::to_string(g.index));
        ASSERT_EQ(init_display_mode(g.index), g.index);
        EXPECT_EQ(get_max_x(), g.width - 1);
        EXPECT_EQ(get_max_y(), g.height - 1);
        EXPECT_EQ(get_max_colour(), 255);
        EXPECT_EQ(pcvideo::screen().mode, g.bios_mode);
        EXPECT_TRUE(pcvideo::screen().graphics);
    }
}

TEST(SvgaModes, PlainVgaGivesMode13hForEveryIndexBut6) {
    for (int16_t index = -1; index <= 7; index++) {
        SCOPED_TRACE("index " + std::to_string(index));
        start(pcvideo::KIND_VGAONLY);
        int16_t expected = (index == 6) ? 6 : 0;
        EXPECT_EQ(init_display_mode(index), expected);
        EXPECT_EQ(get_max_x(), expected == 6 ? 359 : 319);
        EXPECT_EQ(get_max_y(), expected == 6 ? 479 : 199);
        EXPECT_EQ(get_video_memory_kb(), 256);
        EXPECT_EQ(pcvideo::screen().mode, 0x13);
    }
}

TEST(SvgaModes, NoVgaFailsAndLeavesTheScreenAlone) {
    start(pcvideo::KIND_EGA);
    uint8_t* vram = pcvideo::video_memory();
    vram[0] = 0x41;
    pcvideo::Screen before = pcvideo::screen();
    EXPECT_EQ(init_display_mode(0), -1);
    EXPECT_EQ(get_mode_index(), -1);
    EXPECT_EQ(pcvideo::screen().mode, before.mode);
    EXPECT_FALSE(pcvideo::screen().graphics);
    EXPECT_EQ(vram[0], 0x41);
    EXPECT_FALSE(vga_present());
}

TEST(SvgaModes, OutOfRangeIndexKeepsTheModeAndTheScreen) {
    start(pcvideo::KIND_SVGA_S3);
    ASSERT_EQ(init_display_mode(2), 2);
    draw_pattern();
    EXPECT_EQ(init_display_mode(7), -1);
    EXPECT_EQ(get_mode_index(), -1);
    EXPECT_EQ(get_max_x(), 639);
    EXPECT_EQ(get_max_y(), 479);
    EXPECT_EQ(pcvideo::screen().mode, 0x101);
    EXPECT_EQ(pattern_errors(nullptr), 0u);
    EXPECT_EQ(init_display_mode(-1), -1);
    EXPECT_EQ(pattern_errors(nullptr), 0u);
}

TEST(SvgaModes, VgaPresentTurnsInterruptsOffAroundTheCall) {
    start(pcvideo::KIND_VGAONLY);
    pcvideo::clear_log();
    EXPECT_TRUE(vga_present());
    EXPECT_EQ(joined(register_log()), "cli\nint 1A00 bx=0000 dx=0000\nsti\n");
}

// One row of the adapter mode table: the calls for indexes 1 to 4 and the
// screen each gives.
struct AdapterRow {
    const char* name;
    int kind;
    bool everex_bios;
    // Slot 0 belongs to index 1, hence the index - 1 below. Each text is the start of a log line
    // with AX and BX. Most chips take a plain mode set, with the mode in the low byte of AX; VESA,
    // Video7 and the Everex row pass it in BX.
    const char* calls[4];
    int16_t width[4];
    // The height is not fixed by the BIOS call alone. Compaq makes the same call for indexes 1 and
    // 2 but expects 400 and 480 lines, and the Tseng rows expect 350 lines for index 1.
    int16_t height[4];
    // The et3000 row stops at 3, so its fourth entries, with a height of 0, are never compared.
    int16_t last;     // highest index checked
};

TEST(SvgaModes, EveryAdapterRowMakesItsBiosCall) {
    const AdapterRow rows[] = {
        {"vesa", pcvideo::KIND_VESA, false,
         {"int 4F02 bx=0100", "int 4F02 bx=0101", "int 4F02 bx=0103", "int 4F02 bx=0105"},
         {640, 640, 800, 1024}, {400, 480, 600, 768}, 4},
        {"compaq", pcvideo::KIND_COMPAQ, false,
         {"int 002E bx=0000", "int 002E bx=0000", "int 002E bx=0000", "int 002E bx=0000"},
         {640, 640, 640, 640}, {400, 480, 480, 480}, 4},
        {"genoa", pcvideo::KIND_GENOA, false,
         {"int 007E bx=0000", "int 005C bx=0000", "int 005E bx=0000", "int 005E bx=0000"},
         {640, 640, 800, 800}, {400, 480, 600, 480}, 4},
        {"ncr", pcvideo::KIND_NCR, false,
         {"int 005E bx=0000", "int 005F bx=0000", "int 005C bx=0000", "int 005C bx=0000"},
         {640, 640, 800, 800}, {400, 480, 600, 480}, 4},
        {"oak", pcvideo::KIND_OAK, false,
         {"int 0053 bx=0000", "int 0053 bx=0000", "int 0054 bx=0000", "int 0054 bx=0000"},
         {640, 640, 800, 800}, {400, 480, 600, 480}, 4},
        // The Oak row comes before the Everex row, the Trident row after it.
        {"everex+oak", pcvideo::KIND_OAK, true,
         {"int 0053 bx=0000", "int 0053 bx=0000", "int 0054 bx=0000", "int 0054 bx=0000"},
         {640, 640, 800, 800}, {400, 480, 600, 480}, 4},
        {"ahead_a", pcvideo::KIND_AHEAD_A, false,
         {"int 0060 bx=0000", "int 0061 bx=0000", "int 0062 bx=0000", "int 0062 bx=0000"},
         {640, 640, 800, 800}, {400, 480, 600, 480}, 4},
        {"ahead_b", pcvideo::KIND_AHEAD_B, false,
         {"int 0060 bx=0000", "int 0061 bx=0000", "int 0062 bx=0000", "int 0062 bx=0000"},
         {640, 640, 800, 800}, {400, 480, 600, 480}, 4},
        {"everex+trident", pcvideo::KIND_TRIDENT, true,
         {"int 0070 bx=0014", "int 0070 bx=0030", "int 0070 bx=0031", "int 0070 bx=0031"},
         {640, 640, 800, 800}, {400, 480, 600, 480}, 4},
        {"ati", pcvideo::KIND_ATI, false,
         {"int 0061 bx=0000", "int 0062 bx=0000", "int 0063 bx=0000", "int 0064 bx=0000"},
         {640, 640, 800, 1024}, {400, 480, 600, 768}, 4},
        {"trident 8900", pcvideo::KIND_TRIDENT, false,
         {"int 005C bx=0000", "int 005D bx=0000", "int 005E bx=0000", "int 0062 bx=0000"},
         {640, 640, 800, 1024}, {400, 480, 600, 768}, 4},
        {"video7", pcvideo::KIND_VIDEO7, false,
         {"int 6F05 bx=0066", "int 6F05 bx=0067", "int 6F05 bx=0069", "int 6F05 bx=006A"},
         {640, 640, 800, 1024}, {400, 480, 600, 768}, 4},
        {"chips", pcvideo::KIND_CHIPS, false,
         {"int 0078 bx=0000", "int 0079 bx=0000", "int 007B bx=0000", "int 007B bx=0000"},
         {640, 640, 800, 800}, {400, 480, 600, 480}, 4},
        {"paradise", pcvideo::KIND_SVGA_PARADISE, false,
         {"int 005E bx=0000", "int 005F bx=0000", "int 005F bx=0000", "int 005F bx=0000"},
         {640, 640, 640, 640}, {400, 480, 480, 480}, 4},
        {"et4000", pcvideo::KIND_SVGA_ET4000, false,
         {"int 002D bx=0000", "int 002E bx=0000", "int 0030 bx=0000", "int 0038 bx=0000"},
         {640, 640, 800, 1024}, {350, 480, 600, 768}, 4},
        {"et3000", pcvideo::KIND_SVGA_ET3000, false,
         {"int 002D bx=0000", "int 002E bx=0000", "int 0030 bx=0000", "int 0038 bx=0000"},
         {640, 640, 800, 1024}, {350, 480, 600, 0}, 3},
    };
    for (const AdapterRow& row : rows) {
        for (int16_t index = 1; index <= row.last; index++) {
            SCOPED_TRACE(std::string(row.name) + ", index " + std::to_string(index));
            Config config;
            config.kind = row.kind;
            config.everex_bios = row.everex_bios;
            config.video_kb = 1024;
            start(config);
            detect_chipset();
            // Some kinds always report 512 KB; the table row is what is
            // checked here, so the memory limit is lifted.
            video_state.video_memory_kb = 1024;
            pcvideo::clear_log();
            ASSERT_EQ(init_display_mode(index), index);
            std::string log = joined(register_log());
            EXPECT_NE(log.find(row.calls[index - 1]), std::string::npos) << log;
            EXPECT_EQ(get_max_x() + 1, row.width[index - 1]);
            EXPECT_EQ(get_max_y() + 1, row.height[index - 1]);
        }
    }
}

TEST(SvgaModes, ModeThirteenAndFourPlaneModeOnAnAdapter) {
    start(pcvideo::KIND_SVGA_S3);
    pcvideo::clear_log();
    ASSERT_EQ(init_display_mode(0), 0);
    EXPECT_NE(joined(register_log()).find("int 0013 bx=0000"), std::string::npos);
    EXPECT_EQ(video_state.granularity_kb, 64);
    ASSERT_EQ(init_display_mode(6), 6);
    EXPECT_EQ(get_max_x(), 359);
    EXPECT_EQ(get_max_y(), 479);
    EXPECT_EQ(pcvideo::screen().mode, 0x13);
}

TEST(SvgaModes, FourPlaneModeProgramsTheVgaRegisters) {
    start(pcvideo::KIND_VGAONLY);
    ASSERT_EQ(init_display_mode(0), 0);
    uint8_t protect_after_13h = pcvideo::crtc_reg(0x11);
    pcvideo::clear_log();
    ASSERT_EQ(init_display_mode(6), 6);
    std::vector<std::string> log = register_log();
    std::string all = joined(log);
    const char* expected =
        "3C4[04]=06\n3C4[02]=0F\n3C4[00]=01\nout 3C2 E7\n3C4[00]=03\n";
    std::string seq;
    for (const std::string& line : log) {
        if (line.compare(0, 4, "3C4[") == 0 || line.compare(0, 7, "out 3C2") == 0) {
            seq += line + "\n";
        }
    }
    EXPECT_EQ(seq.substr(0, strlen(expected)), expected) << all;
    std::string crtc;
    for (const std::string& line : log) {
        if (line.compare(0, 4, "3D4[") == 0) {
            crtc += line + "\n";
        }
    }
    EXPECT_EQ(crtc,
              "3D4[11]?\n3D4[11]=" + hex(protect_after_13h & 0x7F, 2) + "\n"
              "3D4[00]:=6B\n3D4[01]:=59\n3D4[02]:=5A\n3D4[03]:=8E\n3D4[04]:=5E\n"
              "3D4[05]:=8A\n3D4[06]:=0D\n3D4[07]:=3E\n3D4[09]:=40\n3D4[10]:=EA\n"
              "3D4[11]:=AC\n3D4[12]:=DF\n3D4[13]:=2D\n3D4[14]:=00\n3D4[15]:=E7\n"
              "3D4[16]:=06\n3D4[17]:=E3\n") << all;
    EXPECT_EQ(pcvideo::seq_reg(0x04), 0x06);
    EXPECT_EQ(pcvideo::misc_output(), 0xE7);
}

// Every successful call leaves the screen, and for the SVGA modes all of
// video memory, at colour 0; also when the same index is set again.
TEST(SvgaModes, ScreenIsClearAfterEveryCall) {
    const int kinds[] = {pcvideo::KIND_VGAONLY, pcvideo::KIND_SVGA_S3,
                         pcvideo::KIND_SVGA_PARADISE, pcvideo::KIND_NCR,
                         pcvideo::KIND_SVGA_ET4000};
    const int16_t sequence[] = {2, 2, 0, 3, 1, 0, 0};
    for (int kind : kinds) {
        start(kind);
        uint8_t* vram = pcvideo::video_memory();
        memset(vram, 0x5A, pcvideo::video_memory_size());
        for (int16_t index : sequence) {
            SCOPED_TRACE(std::string(pcvideo::kind_name(kind)) + ", index " + std::to_string(index));
            int16_t got = init_display_mode(index);
            ASSERT_GE(got, 0);
            uint32_t visible = (uint32_t)(get_max_x() + 1) * (uint32_t)(get_max_y() + 1);
            uint32_t checked = (got == 0) ? visible : (uint32_t)get_video_memory_kb() * 1024;
            uint32_t dirty = 0;
            for (uint32_t a = 0; a < checked; a++) {
                dirty += vram[a] != 0;
            }
            EXPECT_EQ(dirty, 0u) << "of " << checked << " bytes";
            draw_pattern();
        }
    }
}

TEST(SvgaModes, ClearScreenFillsAllMemoryForEveryWindowStep) {
    const int kinds[] = {pcvideo::KIND_SVGA_PARADISE /* 4 KB */, pcvideo::KIND_NCR /* 16 KB */,
                         pcvideo::KIND_SVGA_ET4000 /* 64 KB */};
    for (int kind : kinds) {
        SCOPED_TRACE(pcvideo::kind_name(kind));
        start(kind);
        ASSERT_EQ(init_display_mode(2), 2);
        clear_screen(0xC3);
        uint32_t size = (uint32_t)get_video_memory_kb() * 1024;
        ASSERT_LE(size, pcvideo::video_memory_size());
        const uint8_t* vram = pcvideo::video_memory();
        uint32_t wrong = 0;
        for (uint32_t a = 0; a < size; a++) {
            wrong += vram[a] != 0xC3;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Adapters with no mode of their own in the table, or no bank routine,
// show every index but 6 in mode 13h; 1280 x 1024 needs VESA.
TEST(SvgaModes, AdaptersWithoutAModeRowUseMode13h) {
    const struct {
        int kind;
        uint32_t kb;
    } cases[] = {{pcvideo::KIND_CIRRUS_KEY, 0}, {pcvideo::KIND_CIRRUS, 1024},
                 {pcvideo::KIND_CIRRUS, 2048}};
    for (const auto& c : cases) {
        for (int16_t index = 0; index <= 5; index++) {
            SCOPED_TRACE(std::string(pcvideo::kind_name(c.kind)) + " " + std::to_string(c.kb)
                         + " KB, index " + std::to_string(index));
            start(c.kind, c.kb);
            EXPECT_EQ(init_display_mode(index), 0);
            EXPECT_EQ(get_max_x(), 319);
            EXPECT_EQ(get_max_y(), 199);
            EXPECT_EQ(pcvideo::screen().mode, 0x13);
            draw_pattern();
            EXPECT_EQ(pattern_errors(nullptr), 0u);
        }
    }
    start(pcvideo::KIND_CIRRUS, 2048);
    EXPECT_EQ(init_display_mode(6), 6);
}

TEST(SvgaModes, Index5WithoutVesaFallsBackToTheAdapters1024Mode) {
    start(pcvideo::KIND_SVGA_ET4000);
    ASSERT_EQ(detect_chipset(), 1);
    video_state.video_memory_kb = 2048;   // as if the board had more
    EXPECT_EQ(init_display_mode(5), 4);
    EXPECT_EQ(get_max_x(), 1023);
    EXPECT_EQ(get_max_y(), 767);
    EXPECT_EQ(pcvideo::screen().mode, 0x38);
}

}  // namespace

namespace {

// Boards whose BIOS refuses some of the modes their chip's table lists: the
// index falls to the next lower one the adapter offers, and what is recorded
// and returned is the mode really on the screen.
struct RefusedCase {
    const char* name;
    int kind;
    bool everex_bios;
    // Mode numbers as the adapter's own call passes them: 100h and up for VESA, the low byte of AX
    // for a plain mode set, and the BX value for Video7 and Everex.
    std::vector<uint16_t> refused;
    int16_t requested;
    int16_t expected;       // index set up, -1 for none
    uint16_t bios_mode;     // mode on the screen afterwards
    // Left at 0 in the rows that expect -1, where the geometry is not compared.
    int16_t width, height;
};

TEST(SvgaModes, RefusedModeFallsToTheNextLowerIndex) {
    const RefusedCase cases[] = {
        // As DOSBox-X, which holds back the modes larger than 800 x 600.
        {"s3, 1024 refused", pcvideo::KIND_SVGA_S3, false, {0x105, 0x107}, 4, 3, 0x103, 800, 600},
        {"s3, 1280 and 1024 refused", pcvideo::KIND_SVGA_S3, false, {0x105, 0x107}, 5, 3, 0x103, 800, 600},
        {"s3, 800 x 600 untouched", pcvideo::KIND_SVGA_S3, false, {0x105, 0x107}, 3, 3, 0x103, 800, 600},
        {"s3, 1280 refused", pcvideo::KIND_SVGA_S3, false, {0x107}, 5, 4, 0x105, 1024, 768},
        {"vesa, 640 x 480 refused", pcvideo::KIND_VESA, false, {0x101}, 2, 1, 0x100, 640, 400},
        {"et4000, 38h refused", pcvideo::KIND_SVGA_ET4000, false, {0x38}, 4, 3, 0x30, 800, 600},
        // As DOSBox-X's ATI types, whose BIOS has none of ATI's modes.
        {"ati, all refused", pcvideo::KIND_ATI, false, {0x61, 0x62, 0x63, 0x64}, 4, 0, 0x13, 320, 200},
        {"ati, 64h refused", pcvideo::KIND_ATI, false, {0x64}, 4, 3, 0x63, 800, 600},
        // Indexes 2 and 3 share mode 5Fh: both are passed over.
        {"paradise, 5Fh refused", pcvideo::KIND_SVGA_PARADISE, false, {0x5F}, 3, 1, 0x5E, 640, 400},
        {"video7 call, 6Ah refused", pcvideo::KIND_VIDEO7, false, {0x6A}, 4, 3, 0x69, 800, 600},
        {"everex call, 31h refused", pcvideo::KIND_TRIDENT, true, {0x31}, 3, 2, 0x30, 640, 480},
        {"trident 8900, 62h refused", pcvideo::KIND_TRIDENT, false, {0x62}, 4, 3, 0x5E, 800, 600},
        // Index 6 needs mode 13h first; without it the adapter's own modes
        // remain.
        {"s3, 13h refused, index 6", pcvideo::KIND_SVGA_S3, false, {0x13}, 6, 5, 0x107, 1280, 1024},
        {"vga, 13h refused, index 0", pcvideo::KIND_VGAONLY, false, {0x13}, 0, -1, 0x03, 0, 0},
        {"vga, 13h refused, index 6", pcvideo::KIND_VGAONLY, false, {0x13}, 6, -1, 0x03, 0, 0},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        config.kind = c.kind;
        config.everex_bios = c.everex_bios;
        config.refused_modes = c.refused;
        start(config);
        EXPECT_EQ(init_display_mode(c.requested), c.expected);
        EXPECT_EQ(get_mode_index(), c.expected);
        EXPECT_EQ(pcvideo::screen().mode, c.bios_mode);
        if (c.expected >= 0) {
            EXPECT_TRUE(pcvideo::screen().graphics);
            EXPECT_EQ(get_max_x() + 1, c.width);
            EXPECT_EQ(get_max_y() + 1, c.height);
            EXPECT_EQ(get_max_colour(), 255);
            draw_pattern();
            std::string where;
            EXPECT_EQ(pattern_errors(&where), 0u) << where;
        } else {
            EXPECT_FALSE(pcvideo::screen().graphics);
        }
    }
}

// When not even mode 13h is taken, nothing is recorded: the mode, the
// geometry and the picture on the screen stay as they were.
TEST(SvgaModes, NoModeTakenKeepsTheLastModeAndItsGeometry) {
    Config config;
    config.kind = pcvideo::KIND_SVGA_S3;
    config.refused_modes = {0x13};
    start(config);
    ASSERT_EQ(init_display_mode(2), 2);
    draw_pattern();
    EXPECT_EQ(init_display_mode(0), -1);
    EXPECT_EQ(get_mode_index(), -1);
    EXPECT_EQ(get_max_x(), 639);
    EXPECT_EQ(get_max_y(), 479);
    EXPECT_EQ(video_state.granularity_kb, 64);
    EXPECT_EQ(pcvideo::screen().mode, 0x101);
    EXPECT_EQ(pattern_errors(nullptr), 0u);
}

// A VESA mode the BIOS has no information for (AX=4F01h fails) is not set.
TEST(SvgaModes, VesaModeWithoutInformationIsPassedOver) {
    start(pcvideo::KIND_VESA, 1024);
    ASSERT_EQ(detect_chipset(), 1);
    video_state.video_memory_kb = 2048;   // as if the board reported more
    pcvideo::clear_log();
    EXPECT_EQ(init_display_mode(5), 4);   // 107h does not fit in 1 MB
    EXPECT_EQ(joined(register_log()).find("int 4F02 bx=0107"), std::string::npos);
    EXPECT_EQ(pcvideo::screen().mode, 0x105);
    EXPECT_EQ(get_max_x(), 1023);
    EXPECT_EQ(get_max_y(), 767);
}

// A VESA mode is set only when its information says that the board
// supports it in colour and graphics; the optional-information bit, which
// VBE 1.0 BIOSes leave clear, does not matter.
TEST(SvgaModes, VesaModeNeedsSupportedColourGraphicsAttributes) {
    const struct {
        uint16_t attributes;
        int16_t expected;
    } cases[] = {
        {0x001B, 2}, {0x0019, 2}, {0x009B, 2},
        {0x001A, 0},   // not supported
        {0x0013, 0},   // monochrome
        {0x000B, 0},   // text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("attributes " + hex(c.attributes, 4));
        Config config;
        config.kind = pcvideo::KIND_SVGA_S3;
        config.vesa_attributes = c.attributes;
        start(config);
        detect_chipset();
        pcvideo::clear_log();
        EXPECT_EQ(init_display_mode(2), c.expected);
        std::string log = joined(register_log());
        EXPECT_EQ(log.find("int 4F02") != std::string::npos, c.expected == 2) << log;
        EXPECT_EQ(pcvideo::screen().mode, c.expected == 2 ? 0x101 : 0x13);
    }
}

}  // namespace
