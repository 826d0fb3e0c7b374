// Ahead Systems V5000, versions A and B.
//
// Graphics 0Fh enables the extensions when 20h is written; it then reads 20h
// on version A, 21h on version B (other values read back as written).
// Version B: graphics 0Dh, while enabled, holds the write window (bits 0-3)
// and the read window (bits 4-7), 64 KB each. Version A: bit 0 of the 64 KB
// window position is misc output bit 5; bits 1-3 are bits 0-2 of the
// extension register that a write to 3CFh selects and port 3D0h reads and
// writes (the pair the library's Ahead A bank routine uses; 3D0h is decoded
// whether or not the extensions are enabled). Modes 60h 640x400, 61h
// 640x480, 62h 800x600.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Ahead : public Adapter {
public:
    explicit Ahead(bool b)
        : Adapter({{0x60, 640, 400}, {0x61, 640, 480}, {0x62, 800, 600}}), b_(b) {}
    void power_on(Machine&) override {
        gfx0f_ = 0;
        ext_.clear();
        a_.clear();
    }
    void after_mode_set(Machine&) override {
        ext_[0x0D] = 0;
        a_.regs[0] = 0;
    }
    bool port_read(Machine&, uint16_t p, uint8_t& v) override {
        return !b_ && p == 0x3D0 && a_.read(p, v);  // 3CFh reads as the graphics data port
    }
    bool port_write(Machine& m, uint16_t p, uint8_t v) override {
        if (b_) return false;
        if (p == 0x3CF) vga_port_write(m, p, v);  // still the graphics data port; also latches
        return a_.write(p, v);
    }
    bool gfx_read(Machine&, uint8_t i, uint8_t& v) override {
        if (i == 0x0F) {
            v = gfx0f_ == 0x20 ? (uint8_t)(0x20 | (b_ ? 1 : 0)) : gfx0f_;
            return true;
        }
        return ext_.read(i, enabled(), v);
    }
    bool gfx_write(Machine&, uint8_t i, uint8_t v) override {
        if (i == 0x0F) {
            gfx0f_ = v;
            return true;
        }
        return ext_.write(i, enabled(), v);
    }
    void window(const Machine& m, uint32_t* read, uint32_t* write) override {
        if (b_) {
            // Version B, graphics 0Dh: bits 3-0 the write bank, bits 7-4
            // the read bank, in 64 KB.
            *write = bits(ext_[0x0D], 3, 0) * 0x10000u;
            *read = bits(ext_[0x0D], 7, 4) * 0x10000u;
        } else {
            // Version A: bank bit 0 is the misc output's page select, bits
            // 3-1 bits 2-0 of the register at index 0 of 3CFh/3D0h.
            uint32_t pos = m.page_select() | (bits(a_.regs[0], 2, 0) << 1);
            *read = *write = pos * 0x10000u;
        }
    }

private:
    bool enabled() const { return gfx0f_ == 0x20; }
    bool b_;
    uint8_t gfx0f_ = 0;
    RegisterRange<0x09, 0x0E> ext_;
    IndexedPorts<0x10> a_{0x3CF, 0x3D0};  // version A
};

}  // namespace

Adapter* make_ahead(bool version_b) { return new Ahead(version_b); }

}  // namespace detail
}  // namespace pcvideo
