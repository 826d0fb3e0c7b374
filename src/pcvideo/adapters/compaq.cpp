// Compaq advanced VGA.
//
// BIOS: AX=BF03h, BX=0, CX=0 returns AX=BF03h and CL bit 6 set. The graphics
// index keeps 8 bits; graphics 0Fh = 05h unlocks the extension registers
// 40h-4Fh (they read 0 and drop writes while locked); graphics 45h is the
// window position in 4 KB steps. Mode 2Eh 640x480.
#include "pcvideo/pcvideo.h"

#include <string.h>

namespace hostvideo {
namespace detail {

namespace {

const ModeInfo COMPAQ_MODES[] = {HOSTVIDEO_MODE(0x2E, 640, 480)};

class Compaq : public Adapter {
public:
    void power_on(Machine&) override {
        memset(ext_, 0, sizeof ext_);
        lock_ = 0;
    }
    bool bios(Machine&, BiosRegs& r) override {
        if (r.ax != 0xBF03) return false;
        r.bx = 0x0000;
        r.cx = 0x0040;  // advanced VGA
        return true;
    }
    const ModeInfo* bios_mode(Machine& m, uint8_t n) override {
        return find_mode(m, COMPAQ_MODES, 1, n);
    }
    void after_mode_set(Machine&) override { ext_[0x05] = 0; }
    bool gfx_read(Machine&, uint8_t i, uint8_t& v) override {
        if (i == 0x0F) {
            v = lock_;
            return true;
        }
        if (i < 0x40 || i > 0x4F) return false;
        v = unlocked() ? ext_[i - 0x40] : 0;
        return true;
    }
    bool gfx_write(Machine&, uint8_t i, uint8_t v) override {
        if (i == 0x0F) {
            lock_ = v;
            return true;
        }
        if (i < 0x40 || i > 0x4F) return false;
        if (unlocked()) ext_[i - 0x40] = v;
        return true;
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *read = *write = ext_[0x05] * 4096u;
    }
    uint8_t gfx_index_mask() const override { return 0xFF; }

private:
    bool unlocked() const { return lock_ == 0x05; }
    uint8_t ext_[16];
    uint8_t lock_ = 0;
};

}  // namespace

Adapter* make_compaq() { return new Compaq(); }

}  // namespace detail
}  // namespace hostvideo
