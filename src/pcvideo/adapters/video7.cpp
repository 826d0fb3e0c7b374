// Video Seven (V7 VRAM).
//
// BIOS: AX=6F00h returns BX=5637h ("V7"); AX=6F07h returns AH = memory in
// 256 KB units (bit 7: VRAM); AX=6F05h with BL = 66h (640x400), 67h
// (640x480), 69h (800x600), 6Ah (1024x768) sets a mode. Sequencer 06h: EAh
// enables the extension registers 80h-FFh, AEh disables them; it reads 1
// when enabled, 0 when not. The 64 KB window position: bit 0 from sequencer
// F9h bit 0, bit 1 from misc output bit 5, bits 2-3 from sequencer F6h bits
// 0-1 (write) or 2-3 (read). CRTC 1Fh reads CRTC 0Ch XOR EAh.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Video7 : public Adapter {
public:
    void power_on(Machine&) override {
        ext_.clear();
        enabled_ = false;
    }
    bool bios(Machine& m, BiosRegs& r) override {
        if (r.ax == 0x6F00) {
            r.bx = 0x5637;
            return true;
        }
        if (r.ax == 0x6F07) {
            uint32_t units = m.vram_size() / (256 * 1024);
            r.ax = (uint16_t)(((0x80 | units) << 8) | 0x70);
            r.bx = 0x0070;
            r.cx = 0x0000;
            return true;
        }
        if (r.ax == 0x6F05) {
            v7_modes_.set(m, (uint8_t)r.bx);
            return true;
        }
        if (r.ax == 0x6F04) {
            r.ax = (uint16_t)((r.ax & 0xFF00) | m.bda[0x49]);
            return true;
        }
        return false;
    }
    void after_mode_set(Machine&) override {
        ext_[0xF9] = 0;
        ext_[0xF6] = 0;
    }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override {
        if (i == 0x06) {
            v = enabled_ ? 1 : 0;
            return true;
        }
        return ext_.read(i, enabled_, v);
    }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override {
        if (i == 0x06) {
            if (v == 0xEA)
                enabled_ = true;
            else if (v == 0xAE)
                enabled_ = false;
            return true;
        }
        return ext_.write(i, enabled_, v);
    }
    bool crtc_read(Machine& m, uint8_t i, uint8_t& v) override {
        if (i != 0x1F) return false;
        v = (uint8_t)(m.crtc[0x0C] ^ 0xEA);
        return true;
    }
    bool crtc_write(Machine&, uint8_t i, uint8_t) override { return i == 0x1F; }
    void window(const Machine& m, uint32_t* read, uint32_t* write) override {
        // Bank bit 0 is bit 0 of extension F9h, bit 1 the misc output's
        // page select; extension F6h gives bits 3-2: its bits 1-0 for
        // writes, bits 3-2 for reads. In 64 KB.
        uint32_t low = bits(ext_[0xF9], 0, 0) | (m.page_select() << 1);
        *write = (low | (bits(ext_[0xF6], 1, 0) << 2)) * 0x10000u;
        *read = (low | (bits(ext_[0xF6], 3, 2) << 2)) * 0x10000u;
    }

private:
    // Set by AX=6F05h, not AH=00h.
    const ModeList v7_modes_{
        {0x66, 640, 400}, {0x67, 640, 480}, {0x69, 800, 600}, {0x6A, 1024, 768}};
    RegisterRange<0x80, 0xFF> ext_;
    bool enabled_ = false;
};

}  // namespace

Adapter* make_video7() { return new Video7(); }

}  // namespace detail
}  // namespace pcvideo
