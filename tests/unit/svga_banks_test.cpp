// Window moves, pixel runs and the palette block.
#include <string.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "svga_test_helpers.h"

using namespace svgatest;
using pcvideo::Config;

namespace {

// Checks that pixels reach the right 64 KB window on each adapter, that the routines moving the
// window touch just the registers they should, and that palette loads wait for a retrace. start
// brings up an adapter, init_display_mode or detect_chipset then recognises it, and only after
// that are pixels, windows or colours written. Results are read in two ways: from the model's
// video memory and window base, and from its access log, which is cleared just before the step
// under test so that setup accesses do not count. write_reg presets an indexed register whose data
// port follows its index port.
void write_reg(uint16_t port, uint8_t index, uint8_t value) {
    port_out(port, index);
    port_out((uint16_t)(port + 1), value);
}

const int kGranularityKinds[] = {pcvideo::KIND_SVGA_PARADISE /* 4 KB */,
                                 pcvideo::KIND_NCR /* 16 KB */,
                                 pcvideo::KIND_SVGA_ET4000 /* 64 KB */,
                                 pcvideo::KIND_SVGA_S3 /* VESA */};

TEST(SvgaBanks, PixelSelectsTheWindowHoldingIt) {
    const struct {
        int16_t x, y;
        uint32_t base;
    } pixels[] = {{0, 0, 0},           {255, 102, 0},       {256, 102, 0x10000},
                  {100, 300, 0x20000}, {639, 479, 0x40000}, {511, 204, 0x10000},
                  {512, 204, 0x20000}};
    const int16_t steps[] = {4, 16, 64, 64};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(pcvideo::kind_name(kGranularityKinds[k]));
        start(kGranularityKinds[k]);
        ASSERT_EQ(init_display_mode(2), 2);
        EXPECT_EQ(video_state.granularity_kb, steps[k]);
        for (const auto& p : pixels) {
            SCOPED_TRACE("x=" + std::to_string(p.x) + " y=" + std::to_string(p.y));
            select_bank_at(p.x, p.y);
            EXPECT_EQ(pcvideo::window_write_base(), p.base);
        }
    }
}

TEST(SvgaBanks, PlainVgaNeverMovesTheWindow) {
    start(pcvideo::KIND_VGAONLY);
    ASSERT_EQ(detect_chipset(), 0);
    pcvideo::clear_log();
    select_bank(3);
    select_bank_at(0, 400);
    EXPECT_EQ(pcvideo::access_log().size(), 0u);
    EXPECT_EQ(pcvideo::window_write_base(), 0u);
}

// A run of 100 pixels at x = 200 on row 102 of 640 x 480 starts at linear
// address 65,480: 56 pixels end window 0, 44 start the next one.
TEST(SvgaBanks, RunIsSplitAtTheWindowBoundary) {
    uint8_t run[100];
    for (int i = 0; i < 100; i++) {
        run[i] = (uint8_t)(i + 1);
    }
    for (int kind : kGranularityKinds) {
        SCOPED_TRACE(pcvideo::kind_name(kind));
        start(kind);
        ASSERT_EQ(init_display_mode(2), 2);
        uint8_t* vram = pcvideo::video_memory();
        memset(vram, 0xEE, 0x30000);
        put_pixel_run(200, 102, 100, run, 2);
        EXPECT_EQ(memcmp(vram + 65480, run, 100), 0);
        EXPECT_EQ(vram[65479], 0xEE);
        EXPECT_EQ(vram[65580], 0xEE);
        for (int i = 0; i < 44; i++) {
            ASSERT_EQ(vram[i], 0xEE) << "second part written at window 0, byte " << i;
        }
    }
}

int tseng_bank_writes() {
    int writes = 0;
    for (const pcvideo::LogEntry& e : pcvideo::access_log()) {
        writes += (e.kind == pcvideo::LOG_OUT && e.port == 0x3CD);
    }
    return writes;
}

TEST(SvgaBanks, WindowIsMovedOncePerPartOfARun) {
    uint8_t run[100];
    memset(run, 9, sizeof run);
    start(pcvideo::KIND_SVGA_ET4000);
    ASSERT_EQ(init_display_mode(2), 2);
    uint8_t* vram = pcvideo::video_memory();

    pcvideo::clear_log();
    put_pixel_run(156, 102, 100, run, 2);   // ends on the window's last byte
    EXPECT_EQ(tseng_bank_writes(), 1);
    EXPECT_EQ(vram[65535], 9);
    EXPECT_EQ(vram[65536], 0);

    pcvideo::clear_log();
    put_pixel_run(157, 102, 100, run, 2);
    EXPECT_EQ(tseng_bank_writes(), 2);
    EXPECT_EQ(vram[65536], 9);

    pcvideo::clear_log();
    const uint8_t none[1] = {0x77};
    put_pixel_run(300, 102, 0, none, 2);    // a count of 0 writes nothing
    EXPECT_EQ(pcvideo::access_log().size(), 0u);
}

TEST(SvgaBanks, Mode13hRunsStayInTheFirstWindow) {
    uint8_t run[320];
    memset(run, 0x3C, sizeof run);
    start(pcvideo::KIND_SVGA_ET4000);
    ASSERT_EQ(init_display_mode(0), 0);
    put_pixel_run(0, 199, 320, run, 2);
    EXPECT_EQ(pcvideo::window_write_base(), 0u);
    EXPECT_EQ(memcmp(pcvideo::video_memory() + 199 * 320, run, 320), 0);
}

TEST(SvgaBanks, WriteModesCombineWithTheScreen) {
    const uint8_t screen[6] = {0x0F, 0xF0, 0x55, 0xAA, 0x00, 0xFF};
    const uint8_t pixels[6] = {0x33, 0x33, 0x0F, 0xF0, 0x81, 0x18};
    const struct {
        int16_t mode;
        uint8_t (*combine)(uint8_t screen, uint8_t pixel);
    } cases[] = {
        {0, [](uint8_t s, uint8_t p) { return (uint8_t)(s ^ p); }},
        {1, [](uint8_t s, uint8_t p) { return (uint8_t)(s | p); }},
        {2, [](uint8_t, uint8_t p) { return p; }},
        {3, [](uint8_t s, uint8_t) { return s; }},
        {-1, [](uint8_t s, uint8_t) { return s; }},
    };
    start(pcvideo::KIND_SVGA_ET4000);
    ASSERT_EQ(init_display_mode(2), 2);
    uint8_t* vram = pcvideo::video_memory();
    for (const auto& c : cases) {
        SCOPED_TRACE("write mode " + std::to_string(c.mode));
        // Three bytes each side of the boundary between windows 0 and 1.
        memcpy(vram + 65533, screen, 6);
        select_bank(0);
        put_pixel_run(253, 102, 6, pixels, c.mode);
        // Every mode moves the window for each part, also one that writes nothing.
        EXPECT_EQ(pcvideo::window_write_base(), 65536u);
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(vram[65533 + i], c.combine(screen[i], pixels[i])) << "byte " << i;
        }
        EXPECT_EQ(vram[65532], 0);
        EXPECT_EQ(vram[65539], 0);
    }
}

// Each routine's port sequence, with interrupts off from the first access
// to the last.
struct RoutineCase {
    const char* name;
    int kind;
    BankRoutine routine;
    int16_t position;
    // Loads the registers that the routine reads and merges with, so that the bits it must keep
    // have known values.
    void (*preset)();
    // A function and not a fixed string, because part of the text depends on the miscellaneous
    // output value at the time of the test.
    std::string (*expected)();
};

std::string misc_with_bit5(bool set) {
    uint8_t misc = pcvideo::misc_output();
    return "in 3CC\nout 3C2 " + hex(set ? (misc | 0x20) : (misc & ~0x20), 2) + "\n";
}

TEST(SvgaBanks, EachRoutineWritesItsRegisterSequence) {
    const RoutineCase cases[] = {
        {"ati", pcvideo::KIND_ATI, bank_ati, 5,
         [] { write_reg(0x1CE, 0xB2, 0xFF); },
         [] { return std::string("1CE[B2]?\n1CE[B2]:=EB\n"); }},
        {"everex 1", pcvideo::KIND_EVEREX, bank_everex, 1,
         [] { write_reg(0x3C4, 0x08, 0x55); },
         [] { return "3C4[08]?\n3C4[08]=D5\n" + misc_with_bit5(true); }},
        {"everex 6", pcvideo::KIND_EVEREX, bank_everex, 6,
         [] { write_reg(0x3C4, 0x08, 0xD5); },
         [] { return "3C4[08]?\n3C4[08]=55\n" + misc_with_bit5(false); }},
        {"compaq", pcvideo::KIND_COMPAQ, bank_compaq, 0x23, [] {},
         [] { return std::string("3CE[0F]=05\n3CE[45]=23\n"); }},
        {"ncr", pcvideo::KIND_NCR, bank_ncr, 7, [] {},
         [] { return std::string("3C4[18]=07\n3C4[19]=00\n"); }},
        {"trident", pcvideo::KIND_TRIDENT, bank_trident, 3,
         [] { write_reg(0x3CE, 0x06, 0x01); },
         [] { return std::string("3CE[06]?\n3CE[06]=05\n3C4[0B]=00\n3C4[0B]?\n3C4[0E]=01\n"); }},
        {"video7", pcvideo::KIND_VIDEO7, bank_video7, 0x1B,
         [] { write_reg(0x3C4, 0x06, 0xEA); write_reg(0x3C4, 0xF6, 0xA5); },
         [] { return "3C4[06]=EA\n3C4[F9]=01\n3C4[F6]?\n3C4[F6]=AA\n" + misc_with_bit5(true); }},
        {"video7 4", pcvideo::KIND_VIDEO7, bank_video7, 4,
         [] { write_reg(0x3C4, 0x06, 0xEA); write_reg(0x3C4, 0xF6, 0xA0); },
         [] { return "3C4[06]=EA\n3C4[F9]=00\n3C4[F6]?\n3C4[F6]=A5\n" + misc_with_bit5(false); }},
        {"genoa", pcvideo::KIND_GENOA, bank_genoa, 5, [] {},
         [] { return std::string("3C4[06]=6D\n"); }},
        {"paradise", pcvideo::KIND_SVGA_PARADISE, bank_paradise, 0x21, [] {},
         [] { return std::string("3CE[0F]=05\n3CE[09]=21\n"); }},
        {"chips", pcvideo::KIND_CHIPS, bank_chips, 9, [] {},
         [] { return std::string("outw 46E8 001E\noutw 103 0080\noutw 46E8 000E\n3D6[10]:=09\n"); }},
        {"et3000", pcvideo::KIND_SVGA_ET3000, bank_et3000, 0x0D, [] {},
         [] { return std::string("out 3CD 6D\n"); }},
        {"et4000", pcvideo::KIND_SVGA_ET4000, bank_et4000, 0x1A, [] {},
         [] { return std::string("out 3BF 03\nout 3D8 A0\nout 3CD AA\n"); }},
        {"ahead_a", pcvideo::KIND_AHEAD_A, bank_ahead_a, 5,
         [] { port_out(0x3CF, 0x00); port_out(0x3D0, 0xFF); },
         [] { return "3CE[0F]=20\n" + misc_with_bit5(true) + "3CF[00]?\n3CF[00]:=FA\n"; }},
        {"ahead_b", pcvideo::KIND_AHEAD_B, bank_ahead_b, 6, [] {},
         [] { return std::string("3CE[0F]=20\n3CE[0D]=66\n"); }},
        {"cirrus", pcvideo::KIND_CIRRUS, bank_cirrus, 0x40, [] {},
         [] { return std::string("3C4[06]=12\n3CE[09]=40\n"); }},
        {"oak", pcvideo::KIND_OAK, bank_oak, 0x13, [] {},
         [] { return std::string("3DE[11]=33\n"); }},
    };
    for (const RoutineCase& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.kind);
        detect_chipset();
        c.preset();
        std::string expected = "cli\n" + c.expected() + "sti\n";
        pcvideo::clear_log();
        c.routine(c.position);
        EXPECT_EQ(joined(register_log(true)), expected);
        // Every call programs the adapter again, the key bytes included.
        pcvideo::clear_log();
        c.routine(c.position);
        EXPECT_EQ((long)register_log().size(), (long)std::count(expected.begin(), expected.end(), '\n'));
    }
}

TEST(SvgaBanks, NoneRoutineTouchesNothing) {
    start(pcvideo::KIND_SVGA_ET4000);
    pcvideo::clear_log();
    bank_none(5);
    EXPECT_EQ(pcvideo::access_log().size(), 0u);
}

TEST(SvgaBanks, VesaRoutineScalesByTheModesGranularity) {
    const struct {
        uint16_t granularity;
        const char* call;
    } cases[] = {{64, "int 4F05 bx=0000 dx=0003"}, {16, "int 4F05 bx=0000 dx=000C"},
                 {4, "int 4F05 bx=0000 dx=0030"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("granularity " + std::to_string(c.granularity));
        Config config;
        config.kind = pcvideo::KIND_VESA;
        config.vesa_granularity_kb = c.granularity;
        start(config);
        ASSERT_EQ(init_display_mode(2), 2);
        EXPECT_EQ(video_state.vesa_granularity_kb, (int16_t)c.granularity);
        pcvideo::clear_log();
        bank_vesa(3);
        EXPECT_EQ(joined(register_log(true)), std::string("cli\n") + c.call + "\nsti\n");
        EXPECT_EQ(pcvideo::window_write_base(), 3u * 0x10000);
    }
    // Before any VESA mode has been set the position goes through as is.
    start(pcvideo::KIND_VESA);
    ASSERT_EQ(detect_chipset(), 1);
    pcvideo::clear_log();
    bank_vesa(2);
    EXPECT_EQ(joined(register_log(true)), "cli\nint 4F05 bx=0000 dx=0002\nsti\n");
}

// The retrace bit as the palette routine saw it before its BIOS call.
std::string retrace_reads_before_dac_load() {
    std::string reads;
    for (const pcvideo::LogEntry& e : pcvideo::access_log()) {
        if (e.kind == pcvideo::LOG_IN && e.port == 0x3DA) {
            reads += (e.value & 0x08) ? 'R' : '-';
        }
        if (e.kind == pcvideo::LOG_BIOS && e.ax == 0x1012) {
            return reads;
        }
    }
    return reads + " (no DAC load)";
}

TEST(SvgaPalette, LoadWaitsForTheStartOfARetrace) {
    // Period 16 reads, the last 4 of them in retrace: phases 0 and 5 start
    // outside a retrace, 12 and 14 inside one.
    const uint32_t phases[] = {0, 5, 12, 14};
    const uint8_t table[3] = {1, 2, 3};
    for (uint32_t phase : phases) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        Config config;
        config.kind = pcvideo::KIND_VGAONLY;
        config.retrace_phase = phase;
        start(config);
        pcvideo::clear_log();
        set_palette_block(table, 0, 1);
        std::string reads = retrace_reads_before_dac_load();
        // Any retrace in progress ends, the line stays clear, then a new
        // retrace begins and the load follows its first read.
        size_t first_clear = reads.find('-');
        ASSERT_NE(first_clear, std::string::npos) << reads;
        EXPECT_EQ(reads.find_first_not_of('R'), first_clear);
        EXPECT_EQ(reads.back(), 'R') << reads;
        EXPECT_EQ(reads.find('R', first_clear), reads.size() - 1) << reads;
    }
}

TEST(SvgaPalette, BlockChangesOnlyItsRegisters) {
    const struct {
        int16_t first, count;
    } cases[] = {{0, 2}, {254, 2}, {17, 1}, {0, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE("first " + std::to_string(c.first) + " count " + std::to_string(c.count));
        start(pcvideo::KIND_VGAONLY);
        ASSERT_EQ(init_display_mode(0), 0);
        uint8_t before[768];
        memcpy(before, pcvideo::dac(), 768);
        uint8_t table[768];
        for (int i = 0; i < 3 * c.count; i++) {
            table[i] = (uint8_t)((before[3 * c.first + i] + 7 + i) & 0x3F);
        }
        set_palette_block(table, c.first, c.count);
        const uint8_t* after = pcvideo::dac();
        for (int reg = 0; reg < 256; reg++) {
            bool loaded = reg >= c.first && reg < c.first + c.count;
            for (int k = 0; k < 3; k++) {
                uint8_t want = loaded ? table[3 * (reg - c.first) + k] : before[3 * reg + k];
                ASSERT_EQ(after[3 * reg + k], want) << "register " << reg << " component " << k;
            }
        }
    }
}

}  // namespace
