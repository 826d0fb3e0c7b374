// The PC video model's machinery, for the model's own files and its
// adapters (src/pcvideo/*.cpp, adapters/*.cpp); what tests and programs
// use is pcvideo.h.
//
// The Machine holds the whole state of the PC: video memory, the BIOS data
// area and ROM, the VGA registers and the DAC, the display, the log and the
// key queue. An Adapter adds one kind's chip to the plain VGA through hooks:
// its BIOS calls and modes, its extension ports and register indexes, and
// where its bank registers put the window. The model's files share the
// work: machine.cpp the machine and its settings, vga_ports.cpp the VGA
// ports, memory_window.cpp the memory map and the graphics window,
// platform_calls.cpp the platform.h calls, bios.cpp and vesa.cpp the BIOS,
// keys.cpp the key sources, png.cpp the screen capture.
#ifndef VUEPAK_PCVIDEO_MACHINE_H
#define VUEPAK_PCVIDEO_MACHINE_H

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <vector>

#include "pcvideo/pcvideo.h"
#include "platform/platform.h"

namespace pcvideo {
namespace detail {

struct ModeInfo {
    uint16_t number;
    uint16_t width, height;  // pixels (graphics) / columns, rows (text)
    uint8_t char_height;
    bool graphics;
    uint8_t misc;  // misc output after the set
};

struct Machine;

// A BIOS mode an adapter adds: 256 colours, 16-line characters (BIOS rows =
// height/16), the misc output misc_for_lines() gives for its height.
struct AdapterMode {
    uint16_t number, width, height;
};

// An adapter's BIOS modes.
class ModeList {
public:
    ModeList(std::initializer_list<AdapterMode> modes);
    // The entry for a mode number, or null when there is none, it does not
    // fit in video memory or the BIOS refuses it.
    const ModeInfo* find(const Machine& m, uint16_t number) const;
    // What an extension BIOS call that sets one of these modes does: the set,
    // when find() has the mode; nothing otherwise.
    void set(Machine& m, uint16_t number) const;

private:
    std::vector<ModeInfo> rows_;
};

// One extension register, at index `at` of its index space, that keeps what
// is written. read() and write() answer as the adapter hooks do: false for
// any other index.
struct KeptRegister {
    uint8_t at;
    uint8_t value = 0;
    bool read(uint8_t i, uint8_t& v) const {
        if (i != at) return false;
        v = value;
        return true;
    }
    bool write(uint8_t i, uint8_t v) {
        if (i != at) return false;
        value = v;
        return true;
    }
};

// Extension registers First..Last of one index space, kept as written, and
// indexed by their register number. While closed (the chip's extensions
// locked) they read 0 and drop writes.
template <uint8_t First, uint8_t Last>
struct RegisterRange {
    uint8_t regs[Last - First + 1] = {};
    void clear() { memset(regs, 0, sizeof regs); }
    uint8_t& operator[](uint8_t i) { return regs[i - First]; }
    uint8_t operator[](uint8_t i) const { return regs[i - First]; }
    static bool has(uint8_t i) { return i >= First && i <= Last; }
    bool read(uint8_t i, bool open, uint8_t& v) const {
        if (!has(i)) return false;
        v = open ? regs[i - First] : 0;
        return true;
    }
    bool write(uint8_t i, bool open, uint8_t v) {
        if (!has(i)) return false;
        if (open) regs[i - First] = v;
        return true;
    }
};

// Extension registers behind a pair of ports: the index written to one, the
// register it selects (the index masked to the Size registers) read and
// written at the other.
template <size_t Size>
struct IndexedPorts {
    static_assert((Size & (Size - 1)) == 0, "the index is masked to the register count");
    uint16_t index_port, data_port;
    uint8_t index = 0;
    uint8_t regs[Size] = {};
    void clear() {
        index = 0;
        memset(regs, 0, sizeof regs);
    }
    uint8_t& selected() { return regs[index & (Size - 1)]; }
    bool read(uint16_t p, uint8_t& v) const {
        if (p == index_port)
            v = index;
        else if (p == data_port)
            v = regs[index & (Size - 1)];
        else
            return false;
        return true;
    }
    bool write(uint16_t p, uint8_t v) {
        if (p == index_port)
            index = v;
        else if (p == data_port)
            selected() = v;
        else
            return false;
        return true;
    }
};

// One adapter kind: hooks over the plain VGA. Every hook has a plain-VGA
// default; a kind overrides what its chip adds.
class Adapter {
public:
    // The modes the BIOS sets through AH=00h besides the standard ones.
    explicit Adapter(std::initializer_list<AdapterMode> modes = {}) : modes_(modes) {}
    virtual ~Adapter() {}
    virtual void power_on(Machine&) {}
    // Extension BIOS calls; true when the call was answered.
    virtual bool bios(Machine&, BiosRegs&) { return false; }
    // Adapter modes set through AH=00h: those given at construction.
    virtual const ModeInfo* bios_mode(Machine& m, uint8_t n) { return modes_.find(m, n); }
    // After every mode set (standard, adapter or VESA).
    virtual void after_mode_set(Machine&) {}
    // Extension ports, tried before the VGA ports; true when decoded.
    virtual bool port_read(Machine&, uint16_t, uint8_t&) { return false; }
    virtual bool port_write(Machine&, uint16_t, uint8_t) { return false; }
    // Extension indexes (not the standard VGA ones); true when decoded.
    virtual bool seq_read(Machine&, uint8_t, uint8_t&) { return false; }
    virtual bool seq_write(Machine&, uint8_t, uint8_t) { return false; }
    virtual bool gfx_read(Machine&, uint8_t, uint8_t&) { return false; }
    virtual bool gfx_write(Machine&, uint8_t, uint8_t) { return false; }
    virtual bool crtc_read(Machine&, uint8_t, uint8_t&) { return false; }
    virtual bool crtc_write(Machine&, uint8_t, uint8_t) { return false; }
    // Window position in bytes of video memory, for reads and writes.
    virtual void window(const Machine&, uint32_t* read, uint32_t* write) { *read = *write = 0; }
    // Whether the window position also moves the text window (DOSBox's
    // SVGA types and the chips whose bank test runs in text mode).
    virtual bool banks_text_window() const { return false; }
    virtual uint8_t gfx_index_mask() const { return 0x0F; }
    virtual bool has_vesa() const { return false; }
    virtual uint16_t vesa_version() const { return 0x0200; }

protected:
    ModeList modes_;
};

// Bits high..low of a register's value, bit 0 the lowest, as the layouts in
// the comments number them.
constexpr uint32_t bits(uint32_t value, int high, int low) {
    return (value >> low) & ((1u << (high - low + 1)) - 1);
}

struct Machine {
    Config cfg;
    Adapter* adapter = nullptr;
    std::vector<uint8_t> vram;
    uint8_t bda[256];
    uint8_t rom[0x8000];
    // VGA registers.
    uint8_t seq_index, gfx_index, crtc_index;
    uint8_t seq[5], gfx[9], crtc[0x19];
    uint8_t misc;
    uint8_t attr[0x15], attr_index;
    bool attr_flipflop;
    uint8_t feature;
    uint8_t dac[768];
    uint8_t dac_write_index, dac_read_index, dac_component, dac_state;
    uint8_t pel_mask;
    uint32_t status_reads;
    // Display.
    ModeInfo mode;
    uint16_t vesa_mode;    // 0 unless a VESA mode is on
    uint32_t vesa_window;  // VESA window A position, granularity units
    int print_screen_selects;
    uint16_t cursor_shape;
    bool if_flag;
    // Log.
    std::vector<LogEntry> log;
    // Capture counter.
    int capture_count;
    // Mode sets since power-on.
    uint32_t mode_sets;
    // Bytes written through the graphics window since the reset.
    uint64_t window_bytes;
    // The key queue: keys[key_pos..] are still to be read.
    std::vector<int16_t> keys;
    size_t key_pos;

    uint32_t vram_size() const { return (uint32_t)vram.size(); }

    // The fields of the VGA registers that the memory map, the ports and
    // the adapters read.
    //
    // Misc output (written at 3C2h, read at 3CCh):
    //   bit 0     I/O address: 1 the CRTC and status at 3D4h/3D5h/3DAh,
    //             0 at 3B4h/3B5h/3BAh
    //   bits 3-2  clock select (0 25 MHz, 1 28 MHz)
    //   bit 5     odd/even page select, which some chips take as a bank bit
    //   bits 7-6  sync polarities (the number of lines)
    bool colour_io() const { return bits(misc, 0, 0) != 0; }
    uint32_t page_select() const { return bits(misc, 5, 5); }
    // Sequencer 02h, map mask: bits 3-0 the planes a write reaches.
    bool plane_written(int plane) const { return bits(seq[2], plane, plane) != 0; }
    // Sequencer 04h, memory mode:
    //   bit 1  more than 64 KB of memory
    //   bit 2  odd/even off: sequential (unchained) addressing
    //   bit 3  chain 4: packed, byte o of the window is byte o of memory
    bool sequential() const { return bits(seq[4], 2, 2) != 0; }
    bool chain4() const { return bits(seq[4], 3, 3) != 0; }
    // Graphics 04h, read map select: bits 1-0 the plane a read takes.
    uint32_t read_plane() const { return bits(gfx[4], 1, 0); }
    // Graphics 06h, miscellaneous: bit 0 graphics, bits 3-2 the memory map
    // (0 A000h 128 KB, 1 A000h 64 KB, 2 B000h 32 KB, 3 B800h 32 KB).
    uint32_t memory_map() const { return bits(gfx[6], 3, 2); }
};

Machine& machine();  // starts from the environment on first use
// The registered observer (set_observer); showing(): it, when it is showing.
extern ScreenObserver* g_observer;
inline ScreenObserver* showing() {
    return g_observer && g_observer->showing ? g_observer : nullptr;
}
void notify_mode_set();  // tells the observer of a mode set
// The visible screen's size: the mode's, or for the unchained layout the one
// the CRTC registers give (360x480 after mode index 6's set-up).
void visible_size(const Machine& m, int* width, int* height);
void log_entry(const LogEntry& e);

// Shared mechanisms for adapters.
void set_mode(Machine& m, const ModeInfo& info, bool clear);
void write_bda16(Machine& m, uint16_t offset, uint16_t value);
uint16_t read_bda16(Machine& m, uint16_t offset);
bool vesa_bios(Machine& m, BiosRegs& r);  // AH=4Fh
void bios_boot(Machine& m);               // power-on mode set
bool run_bios(Machine& m, BiosRegs& r);   // adapter, then standard BIOS
void load_default_palette(Machine& m);
void parse_keys(Machine& m, const char* script);
bool capture_to_dir(Machine& m);  // VUEPAK_CAPTURE_DIR/NNN.png

// Standard ports, for adapters that wrap them (vga_ports.cpp).
uint8_t vga_port_read(Machine& m, uint16_t port);
void vga_port_write(Machine& m, uint16_t port, uint8_t value);
// A port as the program sees it: the adapter's, else the VGA's.
uint8_t port_read(Machine& m, uint16_t port);
void port_write(Machine& m, uint16_t port, uint8_t value);

// The memory map at a linear address below 1 MB (memory_window.cpp): the
// BIOS data area, the adapter ROM and the graphics window; other addresses
// read 0 (below the window) or FFh.
uint8_t memory_read(Machine& m, uint32_t linear);
void memory_write(Machine& m, uint32_t linear, uint8_t value);
// The video memory address of count bytes of the graphics window from
// offset when they lie packed and contiguous in video memory, else false.
bool packed_span(Machine& m, uint32_t offset, uint32_t count, uint32_t* addr);

// True when the configuration has the BIOS refuse to set this mode.
bool mode_refused(const Machine& m, uint16_t number);
// Misc output value for a mode of that many lines (colour, 25/28 MHz).
uint8_t misc_for_lines(uint16_t lines);

// An adapter that forwards every hook to another (for extensions that sit
// on top of a chip, such as the Everex BIOS).
class Delegate : public Adapter {
public:
    explicit Delegate(Adapter* inner) : inner_(inner) {}
    ~Delegate() override { delete inner_; }
    void power_on(Machine& m) override { inner_->power_on(m); }
    bool bios(Machine& m, BiosRegs& r) override { return inner_->bios(m, r); }
    const ModeInfo* bios_mode(Machine& m, uint8_t n) override { return inner_->bios_mode(m, n); }
    void after_mode_set(Machine& m) override { inner_->after_mode_set(m); }
    bool port_read(Machine& m, uint16_t p, uint8_t& v) override {
        return inner_->port_read(m, p, v);
    }
    bool port_write(Machine& m, uint16_t p, uint8_t v) override {
        return inner_->port_write(m, p, v);
    }
    bool seq_read(Machine& m, uint8_t i, uint8_t& v) override { return inner_->seq_read(m, i, v); }
    bool seq_write(Machine& m, uint8_t i, uint8_t v) override { return inner_->seq_write(m, i, v); }
    bool gfx_read(Machine& m, uint8_t i, uint8_t& v) override { return inner_->gfx_read(m, i, v); }
    bool gfx_write(Machine& m, uint8_t i, uint8_t v) override { return inner_->gfx_write(m, i, v); }
    bool crtc_read(Machine& m, uint8_t i, uint8_t& v) override {
        return inner_->crtc_read(m, i, v);
    }
    bool crtc_write(Machine& m, uint8_t i, uint8_t v) override {
        return inner_->crtc_write(m, i, v);
    }
    void window(const Machine& m, uint32_t* r, uint32_t* w) override { inner_->window(m, r, w); }
    bool banks_text_window() const override { return inner_->banks_text_window(); }
    uint8_t gfx_index_mask() const override { return inner_->gfx_index_mask(); }
    bool has_vesa() const override { return inner_->has_vesa(); }
    uint16_t vesa_version() const override { return inner_->vesa_version(); }

protected:
    Adapter* inner_;
};

// Adapter factories (adapters/*.cpp).
Adapter* make_vga();
Adapter* make_s3(uint16_t vesa_version);
Adapter* make_vesa();
Adapter* make_et4000();
Adapter* make_et3000();
Adapter* make_paradise();
Adapter* make_ati();
Adapter* make_everex();
Adapter* make_compaq();
Adapter* make_ncr();
Adapter* make_trident();
Adapter* make_video7();
Adapter* make_genoa();
Adapter* make_cirrus_key();
Adapter* make_chips();
Adapter* make_ahead(bool version_b);
Adapter* make_cirrus();
Adapter* make_oak();
Adapter* make_ega();
// The Everex BIOS extension over another chip.
Adapter* make_everex_bios(Adapter* chip);

}  // namespace detail
}  // namespace pcvideo

#endif
