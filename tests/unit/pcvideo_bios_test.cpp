// The PC video model's BIOS: start state, mode sets and their BIOS data,
// font calls, unknown calls, keys.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "pcvideo/pcvideo.h"
#include "pcvideo_test_helpers.h"
#include "platform/platform.h"

namespace {

TEST(PcVideoBios, StartsInColourTextMode3) {
    pcvideo::reset(pcvideo::Config());
    BiosRegs r = regs(0x0F00);
    video_bios(&r);
    EXPECT_EQ(r.ax & 0xFF, 0x03);
    EXPECT_EQ(r.ax >> 8, 80);
    EXPECT_EQ(pcvideo::bios_data(0x84), 24);
    EXPECT_EQ(pcvideo::bios_data(0x85), 16);
    EXPECT_EQ(pcvideo::bios_data(0x10) & 0x30, 0x20);
    r = regs(0x1130);
    video_bios(&r);
    EXPECT_EQ(r.dx & 0xFF, 24);
    EXPECT_EQ(mem_read(0xB800, 0), ' ');
    EXPECT_EQ(mem_read(0xB800, 1), 0x07);
}

TEST(PcVideoBios, StartsInMode7Or50Rows) {
    pcvideo::Config c;
    c.text_mode = 7;
    pcvideo::reset(c);
    BiosRegs r = regs(0x0F00);
    video_bios(&r);
    EXPECT_EQ(r.ax & 0xFF, 0x07);
    EXPECT_EQ(pcvideo::bios_data(0x10) & 0x30, 0x30);
    EXPECT_EQ(pcvideo::bios_data(0x85), 14);
    mem_write(0xB000, 0, 'M');
    EXPECT_EQ(pcvideo::text_char(0, 0), 'M');
    EXPECT_EQ(port_in(0x3D5), 0xFF);   // CRTC at 3B4h/3B5h in mono

    c = pcvideo::Config();
    c.text_rows = 50;
    pcvideo::reset(c);
    r = regs(0x1130);
    video_bios(&r);
    EXPECT_EQ(r.dx & 0xFF, 49);
    EXPECT_EQ(pcvideo::bios_data(0x85), 8);
}

TEST(PcVideoBios, FontLoadGives50RowsAndModeSetGives25) {
    pcvideo::reset(pcvideo::Config());
    BiosRegs r = regs(0x1112, 0);
    video_bios(&r);
    EXPECT_EQ(pcvideo::bios_data(0x84), 49);
    EXPECT_EQ(pcvideo::bios_data(0x85), 8);
    r = regs(0x0003);
    video_bios(&r);
    EXPECT_EQ(pcvideo::bios_data(0x84), 24);
    EXPECT_EQ(pcvideo::bios_data(0x85), 16);
}

TEST(PcVideoBios, Mode13hBiosDataAndWindow) {
    pcvideo::reset(config_of(pcvideo::KIND_VGAONLY));
    BiosRegs r = regs(0x0013);
    video_bios(&r);
    EXPECT_EQ(pcvideo::bios_data(0x84), 0x18);
    EXPECT_EQ(pcvideo::bios_data(0x85), 0x08);
    EXPECT_EQ(pcvideo::bios_data(0x49), 0x13);
    pcvideo::Screen s = pcvideo::screen();
    EXPECT_TRUE(s.graphics);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 200);
    mem_write(0xA000, 321, 7);
    EXPECT_EQ(pcvideo::video_memory()[321], 7);
    uint8_t run[3] = {1, 2, 3};
    window_copy(0xFFFD, run, 3);
    EXPECT_EQ(pcvideo::video_memory()[0xFFFF], 3);
    window_fill(0, 9, 0x10000);
    EXPECT_EQ(pcvideo::video_memory()[0xFFFF], 9);
    EXPECT_EQ(mem_read(0xB800, 0), 0xFF);   // text window not decoded
}

TEST(PcVideoBios, UnknownCallsLeaveRegistersUnchanged) {
    for (int kind : {pcvideo::KIND_VGAONLY, pcvideo::KIND_SVGA_S3,
                     pcvideo::KIND_SVGA_ET4000, pcvideo::KIND_SVGA_PARADISE}) {
        pcvideo::reset(config_of(kind));
        const uint16_t calls[] = {0x7000, 0x7012, 0xBF03, 0x6F00, 0x6F07, 0x5F00, 0x0070};
        for (uint16_t ax : calls) {
            BiosRegs r = regs(ax, 0x1234, 0x5678, 0x9ABC);
            BiosRegs before = r;
            video_bios(&r);
            EXPECT_EQ(r.ax, before.ax) << std::hex << ax << " kind " << kind;
            EXPECT_EQ(r.bx, before.bx);
            EXPECT_EQ(r.cx, before.cx);
            EXPECT_EQ(r.dx, before.dx);
            EXPECT_EQ(r.si, before.si);
            EXPECT_EQ(r.di, before.di);
        }
        // AX=0070h changed nothing: still mode 3.
        EXPECT_EQ(pcvideo::bios_data(0x49), 3);
        BiosRegs r = regs(0x1A00);
        video_bios(&r);
        EXPECT_EQ(r.ax & 0xFF, 0x1A);
    }
}

TEST(PcVideoBios, CursorPrintScreenAndVideoControl) {
    pcvideo::reset(pcvideo::Config());
    BiosRegs r = regs(0x0100, 0, 0x0607);
    video_bios(&r);
    EXPECT_EQ(pcvideo::cursor_shape(), 0x0607);
    r = regs(0x1200, 0x0020);
    video_bios(&r);
    EXPECT_EQ(pcvideo::print_screen_selects(), 1);
    mem_write(0x0040, 0x87, pcvideo::bios_data(0x87) | 1);
    EXPECT_EQ(pcvideo::bios_data(0x87) & 1, 1);
}

TEST(PcVideoBios, ScriptedKeys) {
    pcvideo::Config c;
    c.keys = "32,27,0:59";
    pcvideo::reset(c);
    EXPECT_EQ(pcvideo::keys_left(), 4u);
    EXPECT_NE(key_waiting(), 0);
    EXPECT_EQ(key_read(), 32);
    EXPECT_EQ(key_read(), 27);
    EXPECT_EQ(key_read(), 0);
    EXPECT_EQ(key_read(), 59);
    EXPECT_EXIT(key_read(), ::testing::ExitedWithCode(3), "vuepak: no more scripted keys");
    EXPECT_EXIT(key_waiting(), ::testing::ExitedWithCode(3), "vuepak: no more scripted keys");
}

TEST(PcVideoBios, ClearTextScreenWritesNothingToRedirectedStdout) {
    pcvideo::reset(pcvideo::Config());
    mem_write(0xB800, 2 * 81, 'X');
    EXPECT_EQ(pcvideo::text_char(1, 1), 'X');
    ::testing::internal::CaptureStdout();
    clear_text_screen();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(pcvideo::text_char(1, 1), ' ');
}

// A BIOS that refuses a mode leaves the screen as it was; for a VESA mode
// it answers the set with 014Fh but still describes the mode.
TEST(PcVideoBios, RefusedModesLeaveTheScreenAsItWas) {
    pcvideo::Config c = config_of(pcvideo::KIND_SVGA_S3);
    c.refused_modes = {0x13, 0x105};
    pcvideo::reset(c);
    BiosRegs r = regs(0x0013);
    video_bios(&r);
    EXPECT_EQ(pcvideo::screen().mode, 3);
    EXPECT_FALSE(pcvideo::screen().graphics);
    uint8_t info[256] = {};
    r = regs(0x4F01, 0, 0x105);
    r.es_di = info;
    video_bios(&r);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(info[0], 0x1B);
    r = regs(0x4F02, 0x105);
    video_bios(&r);
    EXPECT_EQ(r.ax, 0x014F);
    EXPECT_EQ(pcvideo::screen().mode, 3);
    r = regs(0x4F02, 0x101);
    video_bios(&r);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(pcvideo::screen().mode, 0x101);

    c = config_of(pcvideo::KIND_VIDEO7);
    c.refused_modes = {0x67};
    pcvideo::reset(c);
    r = regs(0x6F05, 0x67);
    video_bios(&r);
    EXPECT_EQ(pcvideo::screen().mode, 3);
    r = regs(0x6F05, 0x66);
    video_bios(&r);
    EXPECT_EQ(pcvideo::screen().mode, 0x66);
}

TEST(PcVideoBios, SettingsFromTheEnvironment) {
    setenv("VUEPAK_ADAPTER", "everex+trident", 1);
    setenv("VUEPAK_VIDEO_KB", "512", 1);
    setenv("VUEPAK_TEXT_MODE", "7", 1);
    setenv("VUEPAK_TEXT_ROWS", "43", 1);
    setenv("VUEPAK_KEYS", "0:59,13", 1);
    setenv("VUEPAK_VESA_GRANULARITY_KB", "16", 1);
    setenv("VUEPAK_REFUSED_MODES", "105,0x38,5e", 1);
    setenv("VUEPAK_VESA_ATTRIBUTES", "0x1A", 1);
    pcvideo::reset_from_environment();
    const pcvideo::Config& c = pcvideo::config();
    EXPECT_EQ(c.refused_modes, (std::vector<uint16_t>{0x105, 0x38, 0x5E}));
    EXPECT_EQ(c.vesa_attributes, 0x1A);
    EXPECT_EQ(c.kind, pcvideo::KIND_TRIDENT);
    EXPECT_TRUE(c.everex_bios);
    EXPECT_EQ(pcvideo::video_memory_size(), 512u * 1024u);
    EXPECT_EQ(c.vesa_granularity_kb, 16);
    EXPECT_EQ(pcvideo::screen().mode, 7);
    EXPECT_EQ(pcvideo::bios_data(0x84), 42);
    EXPECT_EQ(pcvideo::keys_left(), 3u);
    EXPECT_EQ(key_read(), 0);
    EXPECT_EQ(key_read(), 59);
    EXPECT_EQ(key_read(), 13);
    for (const char* v : {"VUEPAK_ADAPTER", "VUEPAK_VIDEO_KB", "VUEPAK_TEXT_MODE",
                          "VUEPAK_TEXT_ROWS", "VUEPAK_KEYS", "VUEPAK_VESA_GRANULARITY_KB",
                          "VUEPAK_REFUSED_MODES", "VUEPAK_VESA_ATTRIBUTES"})
        unsetenv(v);
    pcvideo::reset_from_environment();
    EXPECT_EQ(pcvideo::config().kind, pcvideo::KIND_SVGA_S3);
    EXPECT_TRUE(pcvideo::config().refused_modes.empty());
    EXPECT_EQ(pcvideo::config().vesa_attributes, 0x1B);
    EXPECT_EQ(pcvideo::video_memory_size(), 2048u * 1024u);
    EXPECT_EQ(pcvideo::screen().mode, 3);
    EXPECT_FALSE(pcvideo::config().use_script);
}

}  // namespace
