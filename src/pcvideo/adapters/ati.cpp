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
#include "pcvideo/machine.h"

#include <string.h>

namespace pcvideo {
namespace detail {

namespace {

class Ati : public Adapter {
public:
    Ati() : Adapter({{0x61, 640, 400}, {0x62, 640, 480}, {0x63, 800, 600}, {0x64, 1024, 768}}) {}
    void power_on(Machine& m) override {
        uint16_t port = m.cfg.ati_ext_port;
        memcpy(&m.rom[0x31], "761295520", 9);
        m.rom[0x40] = '3';
        m.rom[0x41] = '1';
        m.rom[0x43] = (uint8_t)m.cfg.ati_rom_revision;
        m.rom[0x10] = (uint8_t)port;
        m.rom[0x11] = (uint8_t)(port >> 8);
        ext_.index_port = port;
        ext_.data_port = (uint16_t)(port + 1);
        ext_.clear();
        uint32_t kb = m.vram_size() / 1024;
        int rev = m.cfg.ati_rom_revision;
        if (rev < 0x33) {
            if (kb >= 512) ext_.regs[0xBB] |= 0x20;
        } else {
            if (kb >= 512) ext_.regs[0xB0] |= 0x10;
            if (rev >= 0x34 && kb >= 1024) ext_.regs[0xB0] |= 0x08;
        }
    }
    void after_mode_set(Machine&) override { ext_.regs[0xB2] &= 0xE1; }
    bool port_read(Machine&, uint16_t p, uint8_t& v) override { return ext_.read(p, v); }
    bool port_write(Machine&, uint16_t p, uint8_t v) override {
        bool memory = ext_.index == 0xB0 || ext_.index == 0xBB;  // memory bits read-only
        if (p == ext_.data_port && memory) return true;
        return ext_.write(p, v);
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        // Extended register B2h: bits 4-1 the bank, in 64 KB, for reads
        // and writes alike.
        *read = *write = bits(ext_.regs[0xB2], 4, 1) * 0x10000u;
    }

private:
    IndexedPorts<256> ext_{0x1CE, 0x1CF};
};

}  // namespace

Adapter* make_ati() { return new Ati(); }

}  // namespace detail
}  // namespace pcvideo
