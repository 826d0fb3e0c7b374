// Oak Technology OTI-067/077.
//
// Extension registers: index at port 3DEh, data at 3DFh, all 8 bits kept.
// Register 0Dh bits 6-7 give the memory (00h 256 KB, 80h 512 KB, 40h or C0h
// 1 MB); register 11h holds the write window (bits 0-3) and the read window
// (bits 4-7), 64 KB each. Modes 53h 640x480, 54h 800x600.
#include "pcvideo/pcvideo.h"

#include <string.h>

namespace hostvideo {
namespace detail {

namespace {

const ModeInfo OAK_MODES[] = {
    HOSTVIDEO_MODE(0x53, 640, 480),
    HOSTVIDEO_MODE(0x54, 800, 600),
};

class Oak : public Adapter {
public:
    void power_on(Machine& m) override {
        memset(reg_, 0, sizeof reg_);
        index_ = 0;
        uint32_t kb = m.vram_size() / 1024;
        reg_[0x0D] = kb >= 1024 ? 0xC0 : kb >= 512 ? 0x80 : 0x00;
    }
    const ModeInfo* bios_mode(Machine& m, uint8_t n) override {
        return find_mode(m, OAK_MODES, 2, n);
    }
    void after_mode_set(Machine&) override { reg_[0x11] = 0; }
    bool port_read(Machine&, uint16_t p, uint8_t& v) override {
        if (p == 0x3DE) {
            v = index_;
            return true;
        }
        if (p == 0x3DF) {
            v = reg_[index_];
            return true;
        }
        return false;
    }
    bool port_write(Machine&, uint16_t p, uint8_t v) override {
        if (p == 0x3DE) {
            index_ = v;
            return true;
        }
        if (p == 0x3DF) {
            reg_[index_] = v;
            return true;
        }
        return false;
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *write = (reg_[0x11] & 0x0Fu) * 0x10000u;
        *read = ((reg_[0x11] >> 4) & 0x0Fu) * 0x10000u;
    }

private:
    uint8_t reg_[256];
    uint8_t index_ = 0;
};

}  // namespace

Adapter* make_oak() { return new Oak(); }

}  // namespace detail
}  // namespace hostvideo
