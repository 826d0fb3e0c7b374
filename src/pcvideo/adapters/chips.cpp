// Chips and Technologies 82C45x.
//
// BIOS: AX=5F00h returns AL=5Fh, BL the chip, BH the memory (0 256 KB, 1
// 512 KB, 2 1 MB). Port 46E8h bit 4 puts the chip in setup mode, in which
// port 103h can be written; 103h bit 7 enables the extension registers at
// 3D6h (index) / 3D7h (data). Extension register 10h is the window position
// in 16 KB steps. Modes 78h 640x400, 79h 640x480, 7Bh 800x600.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Chips : public Adapter {
public:
    Chips() : Adapter({{0x78, 640, 400}, {0x79, 640, 480}, {0x7B, 800, 600}}) {}
    void power_on(Machine&) override {
        setup_ = 0x0E;
        port_103_ = 0x00;
        ext_.clear();
    }
    bool bios(Machine& m, BiosRegs& r) override {
        if (r.ax != 0x5F00) return false;
        uint32_t kb = m.vram_size() / 1024;
        uint8_t mem = kb >= 1024 ? 2 : kb >= 512 ? 1 : 0;
        r.ax = (uint16_t)((r.ax & 0xFF00) | 0x5F);
        r.bx = (uint16_t)((mem << 8) | 0x10);
        return true;
    }
    void after_mode_set(Machine&) override { ext_.regs[0x10] = 0; }
    bool port_read(Machine&, uint16_t p, uint8_t& v) override {
        if (p == 0x103 && (setup_ & 0x10)) {
            v = port_103_;
            return true;
        }
        return enabled() && ext_.read(p, v);
    }
    bool port_write(Machine&, uint16_t p, uint8_t v) override {
        if (p == 0x46E8) {
            setup_ = v;
            return true;
        }
        if (p == 0x46E9) return true;
        if (p == 0x103 && (setup_ & 0x10)) {
            port_103_ = v;
            return true;
        }
        if (p == 0x104 && (setup_ & 0x10)) return true;
        return enabled() && ext_.write(p, v);
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *read = *write = ext_.regs[0x10] * 16384u;
    }

private:
    bool enabled() const { return (port_103_ & 0x80) != 0; }
    uint8_t setup_ = 0, port_103_ = 0;
    IndexedPorts<0x80> ext_{0x3D6, 0x3D7};
};

}  // namespace

Adapter* make_chips() { return new Chips(); }

}  // namespace detail
}  // namespace pcvideo
