// The PC video model: the VESA BIOS extension (INT 10h AH=4Fh), as DOSBox's
// S3 machine types present it: modes 100h, 101h, 103h, 105h, 107h in 256
// colours, one window (A) at A000h of 64 KB with a settable granularity.
#include "pcvideo/machine.h"

#include <string.h>

namespace pcvideo {
namespace detail {

namespace {

// Each entry describes a mode with one byte per pixel; find_vesa_mode compares only the first
// field with the request.
const ModeInfo VESA_MODES[] = {
    {0x100, 640, 400, 16, true, 0x63},   {0x101, 640, 480, 16, true, 0xE3},
    {0x103, 800, 600, 16, true, 0x23},   {0x105, 1024, 768, 16, true, 0x23},
    {0x107, 1280, 1024, 16, true, 0x23},
};

// AL = 4Fh says the function is supported; AH holds the outcome, 0 for success and 1 for failure.
const uint16_t VESA_OK = 0x004F;
const uint16_t VESA_FAIL = 0x014F;

// The mask drops the flag bits above bit 8, so 4101h finds 101h. Null means either an unknown
// number or a mode that the adapter's memory can't hold.
const ModeInfo* find_vesa_mode(Machine& m, uint16_t number) {
    for (const ModeInfo& v : VESA_MODES)
        if (v.number == (number & 0x1FF)) {
            // 1280 x 1024 needs 1,310,720 bytes, so 107h is not found on a 1 MB adapter, while
            // 1024 x 768 (786,432) is.
            if ((uint32_t)v.width * v.height > m.vram_size()) return nullptr;
            return &v;
        }
    return nullptr;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

}  // namespace

// True means the call was handled, even if AX reports a failure; false leaves calls outside AH=4Fh
// untouched.
bool vesa_bios(Machine& m, BiosRegs& r) {
    if ((r.ax >> 8) != 0x4F) return false;
    uint8_t* buf = static_cast<uint8_t*>(r.es_di);
    switch (r.ax & 0xFF) {
    case 0x00: {  // controller information
        if (!buf) {
            r.ax = VESA_FAIL;
            return true;
        }
        // The caller's buffer must have room for 256 bytes; fields not set below stay zero.
        memset(buf, 0, 256);
        memcpy(buf, "VESA", 4);
        put16(buf + 4, m.adapter->vesa_version());
        // Counted in 64 KB blocks: 2 MB gives 32.
        put16(buf + 0x12, (uint16_t)(m.vram_size() / 65536));
        r.ax = VESA_OK;
        return true;
    }
    case 0x01: {  // mode information
        const ModeInfo* info = find_vesa_mode(m, r.cx);
        if (!info || !buf) {
            r.ax = VESA_FAIL;
            return true;
        }
        memset(buf, 0, 256);
        put16(buf + 0x00, m.cfg.vesa_attributes);  // 1Bh: supported, info, colour, graphics
        buf[0x02] = 0x07;                          // window A: exists, read, write
        buf[0x03] = 0x00;                          // no window B
        // The unit in which function 05h counts window positions.
        put16(buf + 0x04, m.cfg.vesa_granularity_kb);
        put16(buf + 0x06, 64);
        put16(buf + 0x08, 0xA000);
        put16(buf + 0x0A, 0x0000);
        // Bytes per row, equal to the width at one byte per pixel.
        put16(buf + 0x10, info->width);
        put16(buf + 0x12, info->width);
        put16(buf + 0x14, info->height);
        buf[0x16] = 8;
        buf[0x17] = 16;
        buf[0x18] = 1;
        buf[0x19] = 8;
        buf[0x1A] = 1;
        buf[0x1B] = 4;  // packed pixel
        // Further pages after the first: 2 MB at 640 x 480 holds 6, giving 5. find_vesa_mode has
        // made sure of one page, so the subtraction can't go below zero.
        buf[0x1D] = (uint8_t)(m.vram_size() / ((uint32_t)info->width * info->height) - 1);
        buf[0x1E] = 1;
        r.ax = VESA_OK;
        return true;
    }
    case 0x02: {  // set mode
        uint16_t number = r.bx & 0x1FF;
        bool clear = (r.bx & 0x8000) == 0;
        // Plain BIOS modes go through the ordinary set-mode call, where bit 7 of AL keeps the
        // memory: 8013h becomes AX = 0093h. The copy keeps the caller's other registers unchanged.
        if (number < 0x100) {
            BiosRegs s = r;
            s.ax = (uint16_t)(number | (clear ? 0 : 0x80));
            run_bios(m, s);
            r.ax = VESA_OK;
            return true;
        }
        const ModeInfo* info = find_vesa_mode(m, number);
        // Bit 14 asks for a linear frame buffer, which is refused. The tests precede set_mode, so
        // a failed request leaves the current mode alone.
        if (!info || (r.bx & 0x4000) || mode_refused(m, number)) {
            r.ax = VESA_FAIL;
            return true;
        }
        set_mode(m, *info, clear);
        m.vesa_mode = number;
        m.bda[0x49] = (uint8_t)(number - 0x98);  // as DOSBox's S3 BIOS
        r.ax = VESA_OK;
        return true;
    }
    case 0x03:
        r.bx = m.vesa_mode ? m.vesa_mode : m.bda[0x49];
        r.ax = VESA_OK;
        return true;
    case 0x05: {  // window control
        uint8_t bh = (uint8_t)(r.bx >> 8), bl = (uint8_t)r.bx;
        if (bl != 0) {
            r.ax = VESA_FAIL;
            return true;
        }
        if (bh == 0) {
            // Positions are in granularity units: 2 MB at 64 KB allows 0 to 31, at 4 KB 0 to 511.
            // The granularity must not be zero.
            uint32_t limit = m.vram_size() / (m.cfg.vesa_granularity_kb * 1024u);
            if (r.dx >= limit) {
                r.ax = VESA_FAIL;
                return true;
            }
            m.vesa_window = r.dx;
            r.ax = VESA_OK;
            return true;
        }
        if (bh == 1) {
            r.dx = (uint16_t)m.vesa_window;
            r.ax = VESA_OK;
            return true;
        }
        r.ax = VESA_FAIL;
        return true;
    }
    // AL other than 4Fh tells the program that the function is not supported.
    default: r.ax = 0x0100; return true;
    }
}

}  // namespace detail
}  // namespace pcvideo
