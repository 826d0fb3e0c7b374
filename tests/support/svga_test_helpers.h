// Helpers shared by the graphics library's tests: a fresh machine of a
// given adapter kind, the access log in register terms, and a test pattern
// for whole-screen drawings.
#ifndef VUEPAK_SVGA_TEST_HELPERS_H
#define VUEPAK_SVGA_TEST_HELPERS_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "pcvideo/pcvideo.h"
#include "svga/svga.h"

namespace svgatest {

// Power on a machine of this kind (memory 0: the kind's default) with the
// library in its start-of-program state.
inline void start(int kind, uint32_t video_kb = 0) {
    pcvideo::Config config;
    config.kind = kind;
    config.video_kb = video_kb;
    pcvideo::reset(config);
    svga_reset_state();
}

inline void start(const pcvideo::Config& config) {
    pcvideo::reset(config);
    svga_reset_state();
}

inline std::string hex(unsigned value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The access log since the last clear, in register terms: an index write
// followed by an access to the next port reads "3C4[0B]=00" (written) or
// "3C4[0B]?" (read); a 16-bit write "3D6[10]:=05"; other accesses
// "in 3CC", "out 3C2 63", "outw 46E8 001E"; BIOS calls "int 4F05 bx=0000
// dx=0001"; "cli" and "sti". With mark_interrupts, port accesses made
// with interrupts enabled are marked " if=1".
inline std::vector<std::string> register_log(bool mark_interrupts = false) {
    const std::vector<pcvideo::LogEntry>& log = pcvideo::access_log();
    std::vector<std::string> out;
    for (size_t i = 0; i < log.size(); i++) {
        const pcvideo::LogEntry& e = log[i];
        std::string text;
        bool port_access = true;
        switch (e.kind) {
        case pcvideo::LOG_CLI: text = "cli"; port_access = false; break;
        case pcvideo::LOG_STI: text = "sti"; port_access = false; break;
        case pcvideo::LOG_BIOS:
            text = "int " + hex(e.ax, 4) + " bx=" + hex(e.bx, 4) + " dx=" + hex(e.dx, 4);
            port_access = false;
            break;
        case pcvideo::LOG_OUTW:
            text = hex(e.port, 3) + "[" + hex(e.value & 0xFF, 2) + "]:=" + hex(e.value >> 8, 2);
            if (e.port == 0x46E8 || e.port == 0x103) {
                text = "outw " + hex(e.port, 3) + " " + hex(e.value, 4);
            }
            break;
        case pcvideo::LOG_OUT:
            if (i + 1 < log.size() && log[i + 1].port == e.port + 1
                && (log[i + 1].kind == pcvideo::LOG_OUT || log[i + 1].kind == pcvideo::LOG_IN)) {
                const pcvideo::LogEntry& next = log[i + 1];
                text = hex(e.port, 3) + "[" + hex(e.value, 2) + "]"
                    + (next.kind == pcvideo::LOG_OUT ? "=" + hex(next.value, 2) : "?");
                if (mark_interrupts && next.interrupts) {
                    text += " if=1";
                }
                i++;
            } else {
                text = "out " + hex(e.port, 3) + " " + hex(e.value, 2);
            }
            break;
        case pcvideo::LOG_IN:
            text = "in " + hex(e.port, 3);
            break;
        }
        if (mark_interrupts && port_access && e.interrupts && text.find(" if=1") == std::string::npos) {
            text += " if=1";
        }
        out.push_back(text);
    }
    return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    return all;
}

// Pixel (x, y) of the test pattern.
inline uint8_t pattern(uint32_t x, uint32_t y) {
    return (uint8_t)(x * 7 + y * 13 + (x >> 8) * 3 + 1);
}

// Draws the pattern over the whole screen, one run per row.
inline void draw_pattern() {
    int width = get_max_x() + 1;
    int height = get_max_y() + 1;
    std::vector<uint8_t> row(width);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            row[x] = pattern(x, y);
        }
        put_pixel_run(0, (int16_t)y, (int16_t)width, row.data(), 2);
    }
}

// Number of bytes of packed video memory (rows of mode_width bytes from
// address 0) that differ from the pattern; the first difference in *where.
inline uint32_t pattern_errors(std::string* where) {
    uint32_t width = get_max_x() + 1;
    uint32_t height = get_max_y() + 1;
    const uint8_t* vram = pcvideo::video_memory();
    uint32_t size = pcvideo::video_memory_size();
    uint32_t errors = 0;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            uint32_t a = y * width + x;
            if (a >= size || vram[a] != pattern(x, y)) {
                if (errors == 0 && where) {
                    *where = "first wrong byte at x=" + std::to_string(x) + " y=" + std::to_string(y);
                }
                errors++;
            }
        }
    }
    return errors;
}

}  // namespace svgatest

#endif
