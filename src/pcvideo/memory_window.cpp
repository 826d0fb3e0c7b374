// The PC video model's memory map: the BIOS data area, the adapter ROM
// and the graphics window, which the graphics controller places (A000h,
// B000h or B800h) and the adapter's bank registers point into video
// memory.
#include <stdint.h>

#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

const uint32_t MAP_STARTS[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
const uint32_t MAP_SIZES[4] = {0x20000, 0x10000, 0x8000, 0x8000};

// Whether the memory map that the graphics controller selects holds the
// address.
bool window_address_mapped(const Machine& m, uint32_t linear) {
    uint32_t map = m.memory_map();
    return linear >= MAP_STARTS[map] && linear < MAP_STARTS[map] + MAP_SIZES[map];
}

// The video memory address of window byte a for a read or a write, or -1
// when the address is outside the decoded window. plane_mode: the address
// is planar (the caller adds the plane).
bool window_address(Machine& m, uint32_t linear, bool write, uint32_t* addr, bool* planar) {
    if (!window_address_mapped(m, linear)) return false;
    const uint32_t start = MAP_STARTS[m.memory_map()];
    uint32_t a = linear - start;
    uint32_t rd, wr;
    m.adapter->window(m, &rd, &wr);
    uint32_t base = write ? wr : rd;
    if (!m.mode.graphics && !m.adapter->banks_text_window()) base = 0;
    if (m.chain4()) {  // packed
        *planar = false;
        *addr = base + a;
    } else if (m.sequential()) {  // unchained: planar
        *planar = true;
        *addr = base + a * 4;
    } else {  // odd/even (text): stored packed
        *planar = false;
        *addr = base + a;
    }
    return true;
}

}  // namespace

uint8_t memory_read(Machine& m, uint32_t linear) {
    if (linear >= 0x400 && linear < 0x500) return m.bda[linear - 0x400];
    if (linear >= 0xC0000 && linear < 0xC8000) return m.rom[linear - 0xC0000];
    if (linear >= 0xA0000 && linear < 0xC0000) {
        uint32_t addr;
        bool planar;
        if (!window_address(m, linear, false, &addr, &planar)) return 0xFF;
        if (planar) addr += m.read_plane();
        return m.vram[addr % m.vram_size()];
    }
    if (linear >= 0xC8000) return 0xFF;
    return 0;
}

void memory_write(Machine& m, uint32_t linear, uint8_t value) {
    if (linear >= 0x400 && linear < 0x500) {
        m.bda[linear - 0x400] = value;
        return;
    }
    if (linear >= 0xA0000 && linear < 0xC0000) {
        uint32_t addr;
        bool planar;
        if (!window_address(m, linear, true, &addr, &planar)) return;
        if (planar) {
            for (int p = 0; p < 4; p++)
                if (m.plane_written(p)) m.vram[(addr + p) % m.vram_size()] = value;
        } else {
            m.vram[addr % m.vram_size()] = value;
        }
        if (ScreenObserver* o = showing()) o->drawn(addr, addr + (planar ? 4 : 1));
    }
}

bool packed_span(Machine& m, uint32_t offset, uint32_t count, uint32_t* addr) {
    bool planar;
    uint32_t linear = 0xA0000 + offset;
    if (!m.chain4() || !m.mode.graphics) return false;
    // Packed (chain 4): the window's bytes lie in order from its first
    // byte's address, so that the last byte is in the window when it is
    // in the window's memory map.
    if (!window_address(m, linear, true, addr, &planar)) return false;
    if (!window_address_mapped(m, linear + count - 1)) return false;
    return *addr + count <= m.vram_size();
}

}  // namespace detail
}  // namespace pcvideo
