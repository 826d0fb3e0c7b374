// The platform.h calls that the PC video model answers: the ports, memory,
// the graphics window and the interrupt flag, each entered in the access
// log. The BIOS (video_bios, vesa_move_window) is bios.cpp's and vesa.cpp's,
// the keys keys.cpp's.
#include <stdint.h>
#include <string.h>

#include "pcvideo/machine.h"
#include "platform/platform.h"

using namespace pcvideo;
using namespace pcvideo::detail;

static void log_port(LogKind kind, uint16_t port, uint16_t value) {
    Machine& m = machine();
    if (!m.cfg.log) return;
    LogEntry e = {kind, port, value, m.if_flag, 0, 0, 0, 0};
    m.log.push_back(e);
}

uint8_t port_in(uint16_t port) {
    Machine& m = machine();
    uint8_t v = port_read(m, port);
    log_port(LOG_IN, port, v);
    return v;
}

void port_out(uint16_t port, uint8_t value) {
    Machine& m = machine();
    log_port(LOG_OUT, port, value);
    port_write(m, port, value);
}

void port_outw(uint16_t port, uint16_t value) {
    Machine& m = machine();
    log_port(LOG_OUTW, port, value);
    port_write(m, port, (uint8_t)value);
    port_write(m, (uint16_t)(port + 1), (uint8_t)(value >> 8));
}

uint8_t mem_read(uint16_t segment, uint16_t offset) {
    return memory_read(machine(), ((uint32_t)segment << 4) + offset);
}

void mem_write(uint16_t segment, uint16_t offset, uint8_t value) {
    memory_write(machine(), ((uint32_t)segment << 4) + offset, value);
}

void window_copy(uint16_t offset, const uint8_t* src, uint16_t count) {
    Machine& m = machine();
    if (count == 0) return;
    m.window_bytes += count;
    uint32_t addr;
    if (packed_span(m, offset, count, &addr)) {
        memcpy(&m.vram[addr], src, count);
        if (ScreenObserver* o = showing()) o->drawn(addr, addr + count);
        return;
    }
    uint32_t linear = 0xA0000 + offset;
    for (uint32_t i = 0; i < count; i++) memory_write(m, linear + i, src[i]);
}

void window_read(uint16_t offset, uint8_t* dst, uint16_t count) {
    Machine& m = machine();
    if (count == 0) return;
    uint32_t addr;
    if (packed_span(m, offset, count, &addr)) {
        memcpy(dst, &m.vram[addr], count);
        return;
    }
    uint32_t linear = 0xA0000 + offset;
    for (uint32_t i = 0; i < count; i++) dst[i] = memory_read(m, linear + i);
}

void window_put_over(uint16_t offset, const uint8_t* src, uint16_t count, uint8_t skip) {
    Machine& m = machine();
    if (count == 0) return;
    m.window_bytes += count;
    uint32_t addr;
    if (packed_span(m, offset, count, &addr)) {
        uint8_t* at = &m.vram[addr];
        for (uint32_t i = 0; i < count; i++) at[i] = src[i] == skip ? at[i] : src[i];
        if (ScreenObserver* o = showing()) o->drawn(addr, addr + count);
        return;
    }
    uint32_t linear = 0xA0000 + offset;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t under = memory_read(m, linear + i);
        memory_write(m, linear + i, src[i] == skip ? under : src[i]);
    }
}

void window_fill(uint16_t offset, uint8_t value, uint32_t count) {
    Machine& m = machine();
    uint32_t linear = 0xA0000 + offset;
    if (count > 0x10000u - offset) count = 0x10000u - offset;
    if (count == 0) return;
    m.window_bytes += count;
    uint32_t addr;
    if (packed_span(m, offset, count, &addr)) {
        memset(&m.vram[addr], value, count);
        if (ScreenObserver* o = showing()) o->drawn(addr, addr + count);
        return;
    }
    for (uint32_t i = 0; i < count; i++) memory_write(m, linear + i, value);
}

void interrupts_off() {
    Machine& m = machine();
    m.if_flag = false;
    log_port(LOG_CLI, 0, 0);
}

void interrupts_on() {
    Machine& m = machine();
    m.if_flag = true;
    log_port(LOG_STI, 0, 0);
}
