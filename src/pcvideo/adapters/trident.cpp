// Trident 8800/8900.
//
// Sequencer 0Bh: a write selects the "old" register set, a read returns the
// chip version (Config::trident_version, low nibble; 2 = 8800CS, 3 and up
// 8900) and selects the "new" set. In the new set sequencer 0Eh holds the
// 64 KB window position in bits 0-3, bit 1 inverted as it is written (so the
// bank routine writes n XOR 02h). CRTC 1Fh bits 0-1 give the memory (0 256
// KB, 1 512 KB, 2 or 3 1 MB). Modes 5Ch 640x400, 5Dh 640x480, 5Eh 800x600,
// 62h 1024x768 (8900 with 1 MB).
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Trident : public Adapter {
public:
    Trident()
        : Adapter({{0x5C, 640, 400}, {0x5D, 640, 480}, {0x5E, 800, 600}, {0x62, 1024, 768}}) {}
    void power_on(Machine& m) override {
        uint32_t kb = m.vram_size() / 1024;
        crtc1f_.value = kb >= 1024 ? 2 : kb >= 512 ? 1 : 0;
        new_mode_ = false;
        old0d_ = old0e_ = new0d_ = 0;
        bank_ = 0;
        seq0c_ = 0;
    }
    const ModeInfo* bios_mode(Machine& m, uint8_t n) override {
        if (n == 0x62 && m.cfg.trident_version < 3) return nullptr;  // 8900 only
        return Adapter::bios_mode(m, n);
    }
    void after_mode_set(Machine&) override { bank_ = 0; }
    bool seq_read(Machine& m, uint8_t i, uint8_t& v) override {
        switch (i) {
        case 0x0B:
            new_mode_ = true;
            v = (uint8_t)(m.cfg.trident_version & 0x0F);
            return true;
        case 0x0C: v = seq0c_; return true;
        case 0x0D: v = new_mode_ ? new0d_ : old0d_; return true;
        case 0x0E: v = new_mode_ ? (uint8_t)(bank_ ^ 0x02) : old0e_; return true;
        default: return false;
        }
    }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override {
        switch (i) {
        case 0x0B: new_mode_ = false; return true;
        case 0x0C: seq0c_ = v; return true;
        case 0x0D: (new_mode_ ? new0d_ : old0d_) = v; return true;
        case 0x0E:
            if (new_mode_)
                bank_ = (uint8_t)((v ^ 0x02) & 0x0F);
            else
                old0e_ = v;
            return true;
        default: return false;
        }
    }
    bool crtc_read(Machine&, uint8_t i, uint8_t& v) override { return crtc1f_.read(i, v); }
    bool crtc_write(Machine&, uint8_t i, uint8_t v) override { return crtc1f_.write(i, v); }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *read = *write = bank_ * 0x10000u;
    }

private:
    bool new_mode_ = false;
    KeptRegister crtc1f_{0x1F};
    uint8_t old0d_ = 0, old0e_ = 0, new0d_ = 0, seq0c_ = 0, bank_ = 0;
};

}  // namespace

Adapter* make_trident() { return new Trident(); }

}  // namespace detail
}  // namespace pcvideo
