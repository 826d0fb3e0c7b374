// Oak Technology OTI-067/077.
//
// Extension registers: index at port 3DEh, data at 3DFh, all 8 bits kept.
// Register 0Dh bits 6-7 give the memory (00h 256 KB, 80h 512 KB, 40h or C0h
// 1 MB); register 11h holds the write window (bits 0-3) and the read window
// (bits 4-7), 64 KB each. Modes 53h 640x480, 54h 800x600.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Oak : public Adapter {
public:
    Oak() : Adapter({{0x53, 640, 480}, {0x54, 800, 600}}) {}
    void power_on(Machine& m) override {
        ext_.clear();
        uint32_t kb = m.vram_size() / 1024;
        ext_.regs[0x0D] = kb >= 1024 ? 0xC0 : kb >= 512 ? 0x80 : 0x00;
    }
    void after_mode_set(Machine&) override { ext_.regs[0x11] = 0; }
    bool port_read(Machine&, uint16_t p, uint8_t& v) override { return ext_.read(p, v); }
    bool port_write(Machine&, uint16_t p, uint8_t v) override { return ext_.write(p, v); }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *write = bits(bank_select(), 3, 0) * 0x10000u;
        *read = bits(bank_select(), 7, 4) * 0x10000u;
    }

private:
    // Extension register 11h (index at 3DEh, data at 3DFh), the bank
    // select: bits 3-0 the write bank, bits 7-4 the read bank, in 64 KB.
    uint8_t bank_select() const { return ext_.regs[0x11]; }
    IndexedPorts<256> ext_{0x3DE, 0x3DF};
};

}  // namespace

Adapter* make_oak() { return new Oak(); }

}  // namespace detail
}  // namespace pcvideo
