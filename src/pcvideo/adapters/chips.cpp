// Chips and Technologies 82C45x.
//
// BIOS: AX=5F00h returns AL=5Fh, BL the chip, BH the memory (0 256 KB, 1
// 512 KB, 2 1 MB). Port 46E8h bit 4 puts the chip in setup mode, in which
// port 103h can be written; 103h bit 7 enables the extension registers at
// 3D6h (index) / 3D7h (data). Extension register 10h is the window position
// in 16 KB steps. Modes 78h 640x400, 79h 640x480, 7Bh 800x600.
#include "pcvideo/pcvideo.h"

#include <string.h>

namespace hostvideo {
namespace detail {

namespace {

const ModeInfo CHIPS_MODES[] = {
    HOSTVIDEO_MODE(0x78, 640, 400),
    HOSTVIDEO_MODE(0x79, 640, 480),
    HOSTVIDEO_MODE(0x7B, 800, 600),
};

class Chips : public Adapter {
public:
    void power_on(Machine&) override {
        setup_ = 0x0E;
        port_103_ = 0x00;
        index_ = 0;
        memset(ext_, 0, sizeof ext_);
    }
    bool bios(Machine& m, BiosRegs& r) override {
        if (r.ax != 0x5F00) return false;
        uint32_t kb = m.vram_size() / 1024;
        uint8_t mem = kb >= 1024 ? 2 : kb >= 512 ? 1 : 0;
        r.ax = (uint16_t)((r.ax & 0xFF00) | 0x5F);
        r.bx = (uint16_t)((mem << 8) | 0x10);
        return true;
    }
    const ModeInfo* bios_mode(Machine& m, uint8_t n) override {
        return find_mode(m, CHIPS_MODES, 3, n);
    }
    void after_mode_set(Machine&) override { ext_[0x10] = 0; }
    bool port_read(Machine&, uint16_t p, uint8_t& v) override {
        if (p == 0x103 && (setup_ & 0x10)) {
            v = port_103_;
            return true;
        }
        if (!enabled()) return false;
        if (p == 0x3D6) {
            v = index_;
            return true;
        }
        if (p == 0x3D7) {
            v = ext_[index_ & 0x7F];
            return true;
        }
        return false;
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
        if (!enabled()) return false;
        if (p == 0x3D6) {
            index_ = v;
            return true;
        }
        if (p == 0x3D7) {
            ext_[index_ & 0x7F] = v;
            return true;
        }
        return false;
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *read = *write = ext_[0x10] * 16384u;
    }

private:
    bool enabled() const { return (port_103_ & 0x80) != 0; }
    uint8_t setup_ = 0, port_103_ = 0, index_ = 0;
    uint8_t ext_[0x80];
};

}  // namespace

Adapter* make_chips() { return new Chips(); }

}  // namespace detail
}  // namespace hostvideo
