// The PC video model's VGA and VESA side: DAC, retrace, index ports,
// unassigned ports, VESA information, mode sets and window mapping.
#include <gtest/gtest.h>

#include <string.h>

#include "pcvideo/pcvideo.h"
#include "pcvideo_test_helpers.h"
#include "platform/platform.h"

namespace {

// Puts a little-endian word together byte by byte, so p needs no alignment: 40h 00h gives 64.
uint16_t word_at(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

TEST(PcVideoVga, DacBlockLoadAndPorts) {
    pcvideo::reset(config_of(pcvideo::KIND_VGAONLY));
    BiosRegs r = regs(0x0013);
    video_bios(&r);
    uint8_t before[768];
    memcpy(before, pcvideo::dac(), 768);
    // The mode set loaded the VGA default palette.
    const struct { int i; uint8_t r, g, b; } defaults[] = {
        {7, 0x2A, 0x2A, 0x2A}, {17, 0x05, 0x05, 0x05}, {32, 0x00, 0x00, 0x3F},
        {57, 0x27, 0x1F, 0x3F}, {104, 0x00, 0x00, 0x1C}, {183, 0x10, 0x00, 0x04},
        {247, 0x0B, 0x0C, 0x10}, {248, 0, 0, 0}};
    for (auto& e : defaults) {
        EXPECT_EQ(before[e.i * 3], e.r) << e.i;
        EXPECT_EQ(before[e.i * 3 + 1], e.g) << e.i;
        EXPECT_EQ(before[e.i * 3 + 2], e.b) << e.i;
    }
    uint8_t table[6] = {63, 0, 1, 2, 3, 0xFF};
    r = regs(0x1012, 0, 2);
    r.es_dx = table;
    video_bios(&r);
    const uint8_t* d = pcvideo::dac();
    EXPECT_EQ(d[0], 63);
    EXPECT_EQ(d[2], 1);
    EXPECT_EQ(d[5], 0x3F);   // 6-bit
    EXPECT_EQ(memcmp(d + 6, before + 6, 768 - 6), 0);
    // A block past register 255 goes on at register 0.
    uint8_t wrapping[6] = {1, 2, 3, 4, 5, 0x46};
    r = regs(0x1012, 255, 2);
    r.es_dx = wrapping;
    video_bios(&r);
    EXPECT_EQ(memcmp(d + 765, wrapping, 3), 0);
    EXPECT_EQ(d[0], 4);
    EXPECT_EQ(d[2], 0x06);
    EXPECT_EQ(memcmp(d + 6, before + 6, 765 - 6), 0);
    // Ports: write register 10h, read it back through 3C7h.
    port_out(0x3C8, 0x10);
    port_out(0x3C9, 1);
    port_out(0x3C9, 2);
    port_out(0x3C9, 3);
    port_out(0x3C9, 4);   // register 11h red
    EXPECT_EQ(port_in(0x3C8), 0x11);
    port_out(0x3C7, 0x10);
    EXPECT_EQ(port_in(0x3C7), 0x03);
    EXPECT_EQ(port_in(0x3C9), 1);
    EXPECT_EQ(port_in(0x3C9), 2);
    EXPECT_EQ(port_in(0x3C9), 3);
    EXPECT_EQ(port_in(0x3C9), 4);
    EXPECT_EQ(d[0x11 * 3], 4);
}

TEST(PcVideoVga, RetraceComesAndGoesAsPolled) {
    pcvideo::Config c = config_of(pcvideo::KIND_VGAONLY);
    c.retrace_period = 10;
    c.retrace_length = 3;
    c.retrace_phase = 8;   // in retrace at the start
    pcvideo::reset(c);
    std::string seen;
    for (int i = 0; i < 20; i++) seen += (port_in(0x3DA) & 8) ? 'R' : '.';
    EXPECT_EQ(seen, "RR.......RRR.......R");
    // A wait for the end of the retrace, then for its start, returns in a
    // new retrace.
    pcvideo::reset(c);
    int polls = 0;
    while (port_in(0x3DA) & 8) polls++;
    while (!(port_in(0x3DA) & 8)) polls++;
    // 2 reads in retrace, the read that ends it, 6 more outside, then the
    // read that sees the new retrace begin (read 17 of 0-19 above).
    EXPECT_EQ(polls, 2 + 6);
    EXPECT_EQ(port_in(0x3DA) & 8, 8);
}

TEST(PcVideoVga, IndexPortsAndUnknownRegisters) {
    pcvideo::reset(config_of(pcvideo::KIND_VGAONLY));
    port_out(0x3C4, 0x1B);
    EXPECT_EQ(port_in(0x3C4), 0x1B);
    port_out(0x3C5, 0x55);
    EXPECT_EQ(port_in(0x3C5), 0);   // unknown: reads 0, write dropped
    port_out(0x3CE, 0x1F);
    EXPECT_EQ(port_in(0x3CE), 0x0F);   // 4 bits
    port_out(0x3D4, 0x33);
    EXPECT_EQ(port_in(0x3D4), 0x33);
    port_out(0x3D5, 0x0F);
    EXPECT_EQ(port_in(0x3D5), 0);
    port_outw(0x3D4, 0x5A13);   // CRTC 13h = 5Ah
    EXPECT_EQ(pcvideo::crtc_reg(0x13), 0x5A);
    port_out(0x3C2, 0xE3);
    EXPECT_EQ(port_in(0x3CC), 0xE3);
    for (uint16_t p : {0x3CD, 0x3DE, 0x3DF, 0x3BF, 0x3D8, 0x46E8, 0x103})
        EXPECT_EQ(port_in(p), 0xFF) << std::hex << p;
}

TEST(PcVideoVga, VesaInformationAndModes) {
    pcvideo::reset(config_of(pcvideo::KIND_SVGA_S3));
    uint8_t info[256];
    BiosRegs r = regs(0x4F00);
    r.es_di = info;
    video_bios(&r);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(memcmp(info, "VESA", 4), 0);
    EXPECT_EQ(info[0x12], 0x20);   // 2 MB
    EXPECT_EQ(pcvideo::rom_byte(0x40), '3');
    EXPECT_EQ(pcvideo::rom_byte(0x41), ' ');
    struct { uint16_t mode; uint8_t rows; int w, h; } modes[] = {
        {0x100, 0x18, 640, 400}, {0x101, 0x1D, 640, 480}, {0x103, 0x24, 800, 600},
        {0x105, 0x2F, 1024, 768}, {0x107, 0x3F, 1280, 1024}};
    for (auto& m : modes) {
        r = regs(0x4F01, 0, m.mode);
        r.es_di = info;
        video_bios(&r);
        EXPECT_EQ(r.ax, 0x004F);
        EXPECT_EQ(word_at(info + 4), 64);
        r = regs(0x4F02, m.mode);
        video_bios(&r);
        EXPECT_EQ(r.ax, 0x004F);
        EXPECT_EQ(pcvideo::bios_data(0x84), m.rows) << std::hex << m.mode;
        EXPECT_EQ(pcvideo::bios_data(0x85), 0x10);
        EXPECT_EQ(pcvideo::screen().width, m.w);
        EXPECT_EQ(pcvideo::screen().height, m.h);
    }
    // Not on a plain VGA.
    pcvideo::reset(config_of(pcvideo::KIND_VGAONLY));
    r = regs(0x4F00);
    r.es_di = info;
    video_bios(&r);
    EXPECT_EQ(r.ax, 0x4F00);
}

TEST(PcVideoVga, WindowByPositionAndGranularity) {
    for (uint16_t gran : {64, 16, 4}) {
        pcvideo::reset(config_of(pcvideo::KIND_VESA, 1024, gran));
        uint8_t info[256];
        BiosRegs r = regs(0x4F01, 0, 0x101);
        r.es_di = info;
        video_bios(&r);
        EXPECT_EQ(word_at(info + 4), gran);
        r = regs(0x4F02, 0x101);
        video_bios(&r);
        r = regs(0x4F05, 0, 0, 3);
        video_bios(&r);
        EXPECT_EQ(r.ax, 0x004F);
        mem_write(0xA000, 0x10, 0xAB);
        EXPECT_EQ(pcvideo::video_memory()[3u * gran * 1024 + 0x10], 0xAB);
        EXPECT_EQ(mem_read(0xA000, 0x10), 0xAB);
        r = regs(0x4F05, 0x0100);
        video_bios(&r);
        EXPECT_EQ(r.dx, 3);
        r = regs(0x4F05, 0, 0, (uint16_t)(1024 / gran));   // past the end
        video_bios(&r);
        EXPECT_EQ(r.ax, 0x014F);
    }
    // Memory size sets the info block and the modes that fit.
    pcvideo::reset(config_of(pcvideo::KIND_VESA, 512));
    uint8_t info[256];
    BiosRegs r = regs(0x4F00);
    r.es_di = info;
    video_bios(&r);
    EXPECT_EQ(info[0x12], 8);
    r = regs(0x4F02, 0x105);
    video_bios(&r);
    EXPECT_EQ(r.ax, 0x014F);
}

TEST(PcVideoVga, InterruptFlagAndLog) {
    pcvideo::reset(config_of(pcvideo::KIND_VGAONLY));
    interrupts_off();
    port_out(0x3C4, 0x02);
    interrupts_on();
    port_in(0x3C5);
    BiosRegs r = regs(0x0F00);
    video_bios(&r);
    const auto& log = pcvideo::access_log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].kind, pcvideo::LOG_CLI);
    EXPECT_EQ(log[1].kind, pcvideo::LOG_OUT);
    EXPECT_FALSE(log[1].interrupts);
    EXPECT_EQ(log[2].kind, pcvideo::LOG_STI);
    EXPECT_EQ(log[3].kind, pcvideo::LOG_IN);
    EXPECT_TRUE(log[3].interrupts);
    EXPECT_EQ(log[4].kind, pcvideo::LOG_BIOS);
    EXPECT_EQ(log[4].ax, 0x0F00);
    pcvideo::clear_log();
    EXPECT_TRUE(pcvideo::access_log().empty());
}

}  // namespace

namespace {

TEST(PcVideoVga, UnchainedLayoutOfModeIndex6) {
    pcvideo::reset(config_of(pcvideo::KIND_VGAONLY));
    BiosRegs r = regs(0x0013);
    video_bios(&r);
    port_outw(0x3C4, 0x0604);   // chain-4 off
    port_outw(0x3C4, 0x0F02);   // all planes
    window_fill(0, 0x11, 43200);
    uint8_t* vram = pcvideo::video_memory();
    EXPECT_EQ(vram[0], 0x11);
    EXPECT_EQ(vram[3], 0x11);
    EXPECT_EQ(vram[43200 * 4 - 1], 0x11);
    EXPECT_EQ(vram[43200 * 4], 0);
    port_outw(0x3C4, 0x0402);   // plane 2 only
    mem_write(0xA000, 90 + 1, 0x77);   // row 1, x = 4 * 1 + 2
    EXPECT_EQ(vram[360 + 6], 0x77);
    EXPECT_EQ(vram[360 + 5], 0x11);
    port_outw(0x3CE, 0x0204);   // read plane 2
    EXPECT_EQ(mem_read(0xA000, 91), 0x77);
    const uint8_t crtc[][2] = {{0x11, 0x2C}, {0x00, 0x6B}, {0x01, 0x59}, {0x07, 0x3E},
                               {0x09, 0x40}, {0x12, 0xDF}, {0x13, 0x2D}};
    for (auto& c : crtc) port_outw(0x3D4, (uint16_t)(c[0] | (c[1] << 8)));
    pcvideo::Screen s = pcvideo::screen();
    EXPECT_EQ(s.width, 360);
    EXPECT_EQ(s.height, 480);
    int w, h;
    pcvideo::capture_raw(nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 480);
}

}  // namespace
