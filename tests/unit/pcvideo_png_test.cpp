// The PC video model's screen capture: an 8-bit palette PNG of the
// visible screen through the DAC, decoded here by ImageMagick.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pcvideo/pcvideo.h"
#include "platform/platform.h"

namespace {

// Checks the model's checksums, its PNG file and the moments at which it writes one. The pixels
// and palette are set through the model, captured to a temporary directory, and decoded again by
// ImageMagick through run, which returns a command's standard output. The decoded colours are then
// compared with the table that was loaded. Tests that write files remove them and their directory
// at the end.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    // A failed popen gives the same empty string as a silent command, so callers compare the text
    // or its size.
    if (!p) return out;
    char buf[65536];
    // Output is appended by byte count because raw RGB data contains zero bytes.
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string temp_dir() {
    char tmpl[] = "/tmp/pcvideo_png_XXXXXX";
    char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

TEST(PcVideoPng, Checksums) {
    const uint8_t abc[3] = {'a', 'b', 'c'};
    EXPECT_EQ(pcvideo::crc32(abc, 3), 0x352441C2u);
    EXPECT_EQ(pcvideo::adler32(abc, 3), 0x024D0127u);
    const char* wiki = "Wikipedia";
    EXPECT_EQ(pcvideo::adler32((const uint8_t*)wiki, strlen(wiki)), 0x11E60398u);
}

TEST(PcVideoPng, CaptureRoundTripThroughImageMagick) {
    if (system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    pcvideo::Config c;
    c.kind = pcvideo::KIND_SVGA_S3;
    pcvideo::reset(c);
    BiosRegs r = {};
    r.ax = 0x4F02;
    r.bx = 0x101;   // 640x480: 300 KB, several windows, > 64 KB stored blocks
    video_bios(&r);
    uint8_t table[256 * 3];
    for (int i = 0; i < 256; i++) {
        table[i * 3] = (uint8_t)(i & 63);
        table[i * 3 + 1] = (uint8_t)((i >> 2) & 63);
        table[i * 3 + 2] = (uint8_t)(63 - (i & 63));
    }
    r = BiosRegs{};
    r.ax = 0x1012;
    r.cx = 256;
    r.es_dx = table;
    video_bios(&r);
    uint8_t* vram = pcvideo::video_memory();
    for (uint32_t i = 0; i < 640u * 480u; i++) vram[i] = (uint8_t)((i * 7 + i / 640) & 0xFF);

    std::string dir = temp_dir();
    std::string path = dir + "/shot.png";
    ASSERT_TRUE(pcvideo::capture_png(path.c_str()));
    std::string info = run("identify -format '%w %h %[type]' " + path + " 2>&1");
    EXPECT_EQ(info, "640 480 Palette");
    std::string rgb = run("convert " + path + " -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(rgb.size(), 640u * 480u * 3u);
    int bad = 0;
    for (uint32_t i = 0; i < 640u * 480u && bad < 5; i++) {
        for (int k = 0; k < 3; k++) {
            uint8_t v = table[vram[i] * 3 + k];
            uint8_t expect = (uint8_t)((v << 2) | (v >> 4));
            if ((uint8_t)rgb[i * 3 + k] != expect) bad++;
        }
    }
    EXPECT_EQ(bad, 0);

    std::vector<uint8_t> pixels;
    uint8_t d[768];
    int w, h;
    pcvideo::capture_raw(&pixels, d, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(memcmp(pixels.data(), vram, pixels.size()), 0);
    EXPECT_EQ(memcmp(d, table, 768), 0);
    unlink(path.c_str());
    rmdir(dir.c_str());
}

TEST(PcVideoPng, CaptureDirectoryAtEachKeyReadInGraphics) {
    std::string dir = temp_dir();
    pcvideo::Config c;
    c.kind = pcvideo::KIND_VGAONLY;
    c.keys = "13,13,13";
    c.capture_dir = dir;
    pcvideo::reset(c);
    key_read();   // text mode: no capture
    BiosRegs r = {};
    r.ax = 0x0013;
    video_bios(&r);
    key_read();
    key_read();
    EXPECT_EQ(access((dir + "/000.png").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir + "/001.png").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/002.png").c_str(), F_OK), 0);
    unlink((dir + "/000.png").c_str());
    unlink((dir + "/001.png").c_str());
    rmdir(dir.c_str());
}

}  // namespace
