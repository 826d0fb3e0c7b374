// The PC video model's VGA ports: the sequencer, graphics controller,
// CRTC, attribute controller, misc output, feature control, DAC and input
// status, and the adapter's own ports ahead of them.
#include <stdint.h>

#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

uint8_t status_read(Machine& m) {
    uint32_t c = m.status_reads++;
    uint32_t period = m.cfg.retrace_period ? m.cfg.retrace_period : 1;
    uint32_t pos = c % period;
    bool retrace = pos >= period - m.cfg.retrace_length;
    m.attr_flipflop = false;
    return (uint8_t)((retrace ? 0x08 : 0) | ((retrace || (c & 1)) ? 0x01 : 0));
}

}  // namespace

uint8_t vga_port_read(Machine& m, uint16_t port) {
    Adapter& a = *m.adapter;
    uint8_t v = 0;
    switch (port) {
    case 0x3C0: return m.attr_index;
    case 0x3C1: return (m.attr_index & 0x1F) < 0x15 ? m.attr[m.attr_index & 0x1F] : 0;
    case 0x3C2: return 0x70;
    case 0x3C3: return 0x01;
    case 0x3C4: return m.seq_index;
    case 0x3C5:
        if (m.seq_index < 5) return m.seq[m.seq_index];
        return a.seq_read(m, m.seq_index, v) ? v : 0;
    case 0x3C6: return m.pel_mask;
    case 0x3C7: return m.dac_state;
    case 0x3C8: return m.dac_write_index;
    case 0x3C9: {
        uint8_t r = m.dac[m.dac_read_index * 3 + m.dac_component];
        if (++m.dac_component == 3) {
            m.dac_component = 0;
            m.dac_read_index++;
        }
        return r;
    }
    case 0x3CA: return m.feature;
    case 0x3CC: return m.misc;
    case 0x3CE: return m.gfx_index;
    case 0x3CF:
        if (m.gfx_index < 9) return m.gfx[m.gfx_index];
        return a.gfx_read(m, m.gfx_index, v) ? v : 0;
    default: break;
    }
    uint16_t base = m.colour_io() ? 0x3D0 : 0x3B0;
    if (port == base + 4) return m.crtc_index;
    if (port == base + 5) {
        if (m.crtc_index < 0x19) return m.crtc[m.crtc_index];
        return a.crtc_read(m, m.crtc_index, v) ? v : 0;
    }
    if (port == base + 0xA) return status_read(m);
    return 0xFF;
}

void vga_port_write(Machine& m, uint16_t port, uint8_t value) {
    Adapter& a = *m.adapter;
    switch (port) {
    case 0x3C0:
        if (!m.attr_flipflop)
            m.attr_index = value;
        else if ((m.attr_index & 0x1F) < 0x15)
            m.attr[m.attr_index & 0x1F] = value;
        m.attr_flipflop = !m.attr_flipflop;
        return;
    case 0x3C2: m.misc = value; return;
    case 0x3C4: m.seq_index = value; return;
    case 0x3C5:
        if (m.seq_index < 5)
            m.seq[m.seq_index] = value;
        else
            a.seq_write(m, m.seq_index, value);
        return;
    case 0x3C6: m.pel_mask = value; return;
    case 0x3C7:
        m.dac_read_index = value;
        m.dac_component = 0;
        m.dac_state = 0x03;
        return;
    case 0x3C8:
        m.dac_write_index = value;
        m.dac_component = 0;
        m.dac_state = 0x00;
        return;
    case 0x3C9:
        m.dac[m.dac_write_index * 3 + m.dac_component] = value & 0x3F;
        if (++m.dac_component == 3) {
            m.dac_component = 0;
            m.dac_write_index++;
        }
        if (ScreenObserver* o = showing()) o->palette_changed();
        return;
    case 0x3CE: m.gfx_index = value & a.gfx_index_mask(); return;
    case 0x3CF:
        if (m.gfx_index < 9)
            m.gfx[m.gfx_index] = value;
        else
            a.gfx_write(m, m.gfx_index, value);
        return;
    default: break;
    }
    uint16_t base = m.colour_io() ? 0x3D0 : 0x3B0;
    if (port == base + 4) {
        m.crtc_index = value;
    } else if (port == base + 5) {
        if (m.crtc_index < 0x19)
            m.crtc[m.crtc_index] = value;
        else
            a.crtc_write(m, m.crtc_index, value);
    } else if (port == base + 0xA) {
        m.feature = value;
    }
}

uint8_t port_read(Machine& m, uint16_t port) {
    uint8_t v;
    if (m.adapter->port_read(m, port, v)) return v;
    return vga_port_read(m, port);
}

void port_write(Machine& m, uint16_t port, uint8_t value) {
    if (m.adapter->port_write(m, port, value)) return;
    vga_port_write(m, port, value);
}

}  // namespace detail
}  // namespace pcvideo
