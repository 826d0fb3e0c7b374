// Cirrus Logic, both kinds the detection knows.
//
// By extension key (early chips, kind cirrus_key): CRTC 1Fh reads the key,
// Config::cirrus_key_id XOR CRTC 0Ch. Writing the key to sequencer 06h
// enables the extensions (06h reads 1), writing it with its nibbles swapped
// disables them (06h reads 0). No bank registers, 256 KB.
//
// By unlock value (GD542x, kind cirrus): sequencer 06h = 12h unlocks the
// extension registers (06h reads 12h; any other value locks, 06h reads 0Fh).
// While locked, sequencer 07h-1Fh and graphics 09h-0Bh read 0 and drop
// writes. Sequencer 0Ah bits 0-1 hold the memory size (0 256 KB, 1 512 KB,
// 2 1 MB, 3 2 MB), as the BIOS leaves it. Graphics 09h is the window
// position in 4 KB steps (16 KB when graphics 0Bh bit 5 is set). Graphics
// indexes keep 6 bits. The window also moves the text window, so the bank
// test at B800:0000 passes. Modes (the implementer's choice, Cirrus BIOS
// numbers): 5Eh 640x400, 5Fh 640x480, 5Ch 800x600, 60h 1024x768, 6Dh
// 1280x1024.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class CirrusKey : public Adapter {
public:
    void power_on(Machine&) override { enabled_ = false; }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override {
        if (i != 0x06) return false;
        v = enabled_ ? 1 : 0;
        return true;
    }
    bool seq_write(Machine& m, uint8_t i, uint8_t v) override {
        if (i != 0x06) return false;
        uint8_t key = id(m);
        uint8_t swapped = (uint8_t)((key << 4) | (key >> 4));
        if (v == key)
            enabled_ = true;
        else if (v == swapped)
            enabled_ = false;
        return true;
    }
    bool crtc_read(Machine& m, uint8_t i, uint8_t& v) override {
        if (i != 0x1F) return false;
        v = id(m);
        return true;
    }
    bool crtc_write(Machine&, uint8_t i, uint8_t) override { return i == 0x1F; }

private:
    static uint8_t id(const Machine& m) { return (uint8_t)(m.cfg.cirrus_key_id ^ m.crtc[0x0C]); }
    bool enabled_ = false;
};

class Cirrus : public Adapter {
public:
    Cirrus()
        : Adapter({{0x5E, 640, 400},
                   {0x5F, 640, 480},
                   {0x5C, 800, 600},
                   {0x60, 1024, 768},
                   {0x6D, 1280, 1024}}) {}
    void power_on(Machine& m) override {
        sr_.clear();
        gr_.clear();
        sr06_ = 0x0F;
        uint32_t kb = m.vram_size() / 1024;
        sr_[0x0A] = kb >= 2048 ? 3 : kb >= 1024 ? 2 : kb >= 512 ? 1 : 0;
    }
    void after_mode_set(Machine&) override { gr_[0x09] = gr_[0x0A] = gr_[0x0B] = 0; }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override {
        if (i == 0x06) {
            v = sr06_;
            return true;
        }
        return sr_.read(i, unlocked(), v);
    }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override {
        if (i == 0x06) {
            sr06_ = (v & 0x17) == 0x12 ? 0x12 : 0x0F;
            return true;
        }
        return sr_.write(i, unlocked(), v);
    }
    bool gfx_read(Machine&, uint8_t i, uint8_t& v) override { return gr_.read(i, unlocked(), v); }
    bool gfx_write(Machine&, uint8_t i, uint8_t v) override { return gr_.write(i, unlocked(), v); }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        uint32_t step = (gr_[0x0B] & 0x20) ? 16384u : 4096u;
        *read = *write = gr_[0x09] * step;
    }
    bool banks_text_window() const override { return true; }
    uint8_t gfx_index_mask() const override { return 0x3F; }

private:
    bool unlocked() const { return sr06_ == 0x12; }
    uint8_t sr06_ = 0x0F;
    RegisterRange<0x07, 0x1F> sr_;
    RegisterRange<0x09, 0x0B> gr_;
};

}  // namespace

Adapter* make_cirrus_key() { return new CirrusKey(); }
Adapter* make_cirrus() { return new Cirrus(); }

}  // namespace detail
}  // namespace pcvideo
