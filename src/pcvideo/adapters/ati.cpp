// ATI VGA Wonder (18800) and later (28800).
//
// ROM: "761295520" at C000:0031, "31" at C000:0040, the extended register
// port (Config::ati_ext_port, default 1CEh) as the word at C000:0010, the
// revision byte at C000:0043 (Config::ati_rom_revision). The extended
// registers: index written to the port, data at port + 1 (or both in one
// 16-bit write). Memory: revisions below 33h report 512 KB in register BBh
// bit 5; later ones in register B0h, bit 4 for 512 KB and (from 34h) bit 3
// for 1 MB. Register B2h bits 1-4 select the 64 KB window (single-bank
// mode). Modes 61h 640x400, 62h 640x480, 63h 800x600, 64h 1024x768.
#include "pcvideo/pcvideo.h"

#include <string.h>

namespace hostvideo {
namespace detail {

namespace {

const ModeInfo ATI_MODES[] = {
    HOSTVIDEO_MODE(0x61, 640, 400),
    HOSTVIDEO_MODE(0x62, 640, 480),
    HOSTVIDEO_MODE(0x63, 800, 600),
    HOSTVIDEO_MODE(0x64, 1024, 768),
};

class Ati : public Adapter {
public:
    void power_on(Machine& m) override {
        port_ = m.cfg.ati_ext_port;
        memcpy(&m.rom[0x31], "761295520", 9);
        m.rom[0x40] = '3';
        m.rom[0x41] = '1';
        m.rom[0x43] = (uint8_t)m.cfg.ati_rom_revision;
        m.rom[0x10] = (uint8_t)port_;
        m.rom[0x11] = (uint8_t)(port_ >> 8);
        memset(reg_, 0, sizeof reg_);
        index_ = 0;
        uint32_t kb = m.vram_size() / 1024;
        int rev = m.cfg.ati_rom_revision;
        if (rev < 0x33) {
            if (kb >= 512) reg_[0xBB] |= 0x20;
        } else {
            if (kb >= 512) reg_[0xB0] |= 0x10;
            if (rev >= 0x34 && kb >= 1024) reg_[0xB0] |= 0x08;
        }
    }
    const ModeInfo* bios_mode(Machine& m, uint8_t n) override {
        return find_mode(m, ATI_MODES, 4, n);
    }
    void after_mode_set(Machine&) override { reg_[0xB2] &= 0xE1; }
    bool port_read(Machine&, uint16_t p, uint8_t& v) override {
        if (p == port_) {
            v = index_;
            return true;
        }
        if (p == port_ + 1) {
            v = reg_[index_];
            return true;
        }
        return false;
    }
    bool port_write(Machine&, uint16_t p, uint8_t v) override {
        if (p == port_) {
            index_ = v;
            return true;
        }
        if (p == port_ + 1) {
            if (index_ != 0xB0 && index_ != 0xBB) reg_[index_] = v;  // memory bits read-only
            return true;
        }
        return false;
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *read = *write = ((reg_[0xB2] >> 1) & 0x0F) * 0x10000u;
    }

private:
    uint16_t port_ = 0x1CE;
    uint8_t index_ = 0;
    uint8_t reg_[256];
};

}  // namespace

Adapter* make_ati() { return new Ati(); }

}  // namespace detail
}  // namespace hostvideo
