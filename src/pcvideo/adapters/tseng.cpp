// Tseng Labs ET4000 and ET3000, as DOSBox presents them (machine=svga_et4000,
// svga_et3000; hardware/vga_tseng.cpp).
//
// ET4000: CRTC 31h-37h and 3Fh keep all 8 bits written; CRTC 37h reads
// 0Ch | memory code (1: 256 KB, 2: 512 KB, 3: 1 MB) after a mode set, unless
// Config::et4000_crtc37 sets another value; CRTC 25h reads 0; sequencer
// 06h/07h keep what is written; port 3CDh keeps 8 bits: bits 0-3 the write
// bank, bits 4-7 the read bank, in 64 KB. Ports 3BFh and 3D8h (the "key")
// are not decoded. Modes 2Dh 640x350, 2Eh 640x480, 2Fh 640x400, 30h 800x600,
// 38h 1024x768 (when they fit in memory).
//
// ET3000: CRTC 1Bh-21h and 23h-25h keep what is written; CRTC 33h reads 0;
// port 3CDh: bits 0-2 write bank, bits 3-5 read bank, bit 6 64 KB banks (1)
// or 128 KB (0), bit 7 reads 0; a mode set writes 40h there. Modes 2Dh, 2Eh,
// 2Fh, 30h (38h does not work).
#include "pcvideo/machine.h"

#include <string.h>

namespace pcvideo {
namespace detail {

namespace {

class Tseng : public Adapter {
public:
    explicit Tseng(bool et4000)
        : Adapter({{0x2D, 640, 350},
                   {0x2E, 640, 480},
                   {0x2F, 640, 400},
                   {0x30, 800, 600},
                   {0x38, 1024, 768}}),
          et4000_(et4000) {}
    void power_on(Machine&) override {
        memset(crtc_, 0, sizeof crtc_);
        seq06_.value = seq07_.value = 0;
        port_3cd_ = et4000_ ? 0x00 : 0x40;
    }
    const ModeInfo* bios_mode(Machine& m, uint8_t n) override {
        if (n == 0x38 && !et4000_) return nullptr;  // ET4000 only
        return Adapter::bios_mode(m, n);
    }
    void after_mode_set(Machine& m) override {
        memset(crtc_, 0, sizeof crtc_);
        seq06_.value = 0;
        if (et4000_) {
            seq07_.value = 0;
            port_3cd_ = 0x00;
            uint32_t kb = m.vram_size() / 1024;
            crtc_[0x37] = m.cfg.et4000_crtc37 >= 0 ? (uint8_t)m.cfg.et4000_crtc37
                                                   : (uint8_t)(0x0C | (kb >= 1024  ? 3
                                                                       : kb >= 512 ? 2
                                                                                   : 1));
        } else {
            seq07_.value = 0x40;
            port_3cd_ = 0x40;
        }
    }
    bool port_read(Machine&, uint16_t port, uint8_t& v) override {
        if (port != 0x3CD) return false;
        v = et4000_ ? port_3cd_ : (uint8_t)(port_3cd_ & 0x7F);
        return true;
    }
    bool port_write(Machine&, uint16_t port, uint8_t v) override {
        if (port != 0x3CD) return false;
        port_3cd_ = v;
        return true;
    }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override {
        return seq06_.read(i, v) || seq07_.read(i, v);
    }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override {
        return seq06_.write(i, v) || seq07_.write(i, v);
    }
    bool crtc_read(Machine&, uint8_t i, uint8_t& v) override {
        if (!decoded(i)) return false;
        v = crtc_[i];
        return true;
    }
    bool crtc_write(Machine&, uint8_t i, uint8_t v) override {
        if (!decoded(i)) return false;
        crtc_[i] = v;
        return true;
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *write = write_bank() * bank_size();
        *read = read_bank() * bank_size();
    }
    bool banks_text_window() const override { return true; }

private:
    // Segment select, port 3CDh:
    //   ET4000  bits 3-0 the write bank, bits 7-4 the read bank (64 KB)
    //   ET3000  bits 2-0 the write bank, bits 5-3 the read bank, bit 6 the
    //           bank size (1 64 KB, 0 128 KB), bit 7 reads 0
    uint32_t write_bank() const { return et4000_ ? bits(port_3cd_, 3, 0) : bits(port_3cd_, 2, 0); }
    uint32_t read_bank() const { return et4000_ ? bits(port_3cd_, 7, 4) : bits(port_3cd_, 5, 3); }
    uint32_t bank_size() const { return et4000_ || bits(port_3cd_, 6, 6) ? 0x10000u : 0x20000u; }
    bool decoded(uint8_t i) const {
        if (et4000_) return (i >= 0x31 && i <= 0x37) || i == 0x3F;
        return (i >= 0x1B && i <= 0x21) || (i >= 0x23 && i <= 0x25);
    }
    bool et4000_;
    uint8_t crtc_[0x40];
    KeptRegister seq06_{0x06}, seq07_{0x07};
    uint8_t port_3cd_;
};

}  // namespace

Adapter* make_et4000() { return new Tseng(true); }
Adapter* make_et3000() { return new Tseng(false); }

}  // namespace detail
}  // namespace pcvideo
