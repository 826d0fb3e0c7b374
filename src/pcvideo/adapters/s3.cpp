// S3 (DOSBox machine=svga_s3, vesa_nolfb, vesa_oldvbe) and a plain VGA with
// a VESA BIOS (kind "vesa").
//
// S3, as DOSBox presents it: the ROM text "S3 86C764" at C000:003F; CRTC 2Dh
// reads 88h, 2Eh 11h, 2Fh 00h, 30h E1h (chip identification, read-only);
// CRTC 36h gives the memory size in bits 5-7; CRTC 38h/39h are the lock
// registers; CRTC 35h (bits 0-3) and 6Ah (bits 0-6) select the 64 KB window,
// as the VESA BIOS's AX=4F05h does; sequencer 08h is the extension unlock.
#include "pcvideo/machine.h"

#include <string.h>

namespace pcvideo {
namespace detail {

namespace {

class VesaVga : public Adapter {
public:
    bool bios(Machine& m, BiosRegs& r) override { return vesa_bios(m, r); }
    void window(const Machine& m, uint32_t* read, uint32_t* write) override {
        *read = *write = m.vesa_window * m.cfg.vesa_granularity_kb * 1024u;
    }
    bool banks_text_window() const override { return true; }
    bool has_vesa() const override { return true; }
};

class S3 : public VesaVga {
public:
    explicit S3(uint16_t version) : version_(version) {}
    void power_on(Machine& m) override {
        memcpy(&m.rom[0x3F], "S3 86C764", 9);
        lock1_ = lock2_ = 0;
        seq08_.value = 0;
        ext_.clear();
    }
    uint16_t vesa_version() const override { return version_; }
    bool crtc_read(Machine& m, uint8_t i, uint8_t& v) override {
        switch (i) {
        case 0x2D: v = 0x88; return true;
        case 0x2E: v = 0x11; return true;
        case 0x2F: v = 0x00; return true;
        case 0x30: v = 0xE1; return true;
        case 0x36: v = memory_bits(m); return true;
        case 0x38: v = lock1_; return true;
        case 0x39: v = lock2_; return true;
        case 0x35: v = (uint8_t)(bank64(m) & 0x0F); return true;
        case 0x6A: v = (uint8_t)(bank64(m) & 0x7F); return true;
        default: return ext_.read(i, true, v);
        }
    }
    bool crtc_write(Machine& m, uint8_t i, uint8_t v) override {
        switch (i) {
        case 0x2D:
        case 0x2E:
        case 0x2F:
        case 0x30:
        case 0x36: return true;
        case 0x38: lock1_ = v; return true;
        case 0x39: lock2_ = v; return true;
        case 0x35: set_bank64(m, (bank64(m) & 0x70) | (v & 0x0F)); return true;
        case 0x6A: set_bank64(m, v & 0x7F); return true;
        default: return ext_.write(i, true, v);
        }
    }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override { return seq08_.read(i, v); }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override { return seq08_.write(i, v); }

private:
    static uint8_t memory_bits(const Machine& m) {
        uint32_t kb = m.vram_size() / 1024;
        if (kb <= 512) return 0xFA;
        if (kb <= 1024) return 0xDA;
        if (kb <= 2048) return 0x9A;
        return 0x1A;
    }
    static uint32_t bank64(const Machine& m) {
        return m.vesa_window * m.cfg.vesa_granularity_kb / 64;
    }
    static void set_bank64(Machine& m, uint32_t bank) {
        m.vesa_window = bank * 64 / m.cfg.vesa_granularity_kb;
    }
    uint16_t version_;
    uint8_t lock1_, lock2_;
    KeptRegister seq08_{0x08};
    RegisterRange<0x31, 0x7F> ext_;
};

}  // namespace

Adapter* make_s3(uint16_t vesa_version) { return new S3(vesa_version); }
Adapter* make_vesa() { return new VesaVga(); }

}  // namespace detail
}  // namespace pcvideo
