// The PC video model: a software PC video adapter behind platform.h.
//
// The Linux build of VUEPAK reaches "the machine" through the platform calls
// of src/platform/platform.h. This model answers the video side of them
// (video_bios, port_in/out/outw, mem_read/write, window_copy/fill,
// interrupts_off/on, key_waiting/key_read, clear_text_screen) the way a PC
// with a VGA or one of the SVGA adapter kinds the graphics library
// recognises would, and, for the adapters DOSBox 0.74-3 emulates, the way
// DOSBox does.
//
// SETTINGS. A program (vuepak) configures the model from environment
// variables, read once when the model first starts (the first platform
// call). In-process tests call pcvideo::reset(config) instead.
//
//   VUEPAK_ADAPTER          adapter kind (default svga_s3, DOSBox's default
//                           machine type). Names: vgaonly, svga_s3,
//                           vesa_nolfb, vesa_oldvbe, vesa, svga_et4000,
//                           svga_et3000, svga_paradise, ati, everex, compaq,
//                           ncr, trident, video7, genoa, cirrus_key, chips,
//                           ahead_a, ahead_b, cirrus (unlock value 12h), oak,
//                           ega (no VGA BIOS: AX=1A00h unanswered). A prefix
//                           "everex+" (e.g. everex+trident) adds the Everex
//                           BIOS extension (AX=7000h, 0070h/BL modes) to a
//                           kind: an Everex board built on that chip.
//   VUEPAK_VIDEO_KB         video memory in KB, 256..4096 (default: the
//                           kind's own: vgaonly 256, svga_s3/vesa_* 2048,
//                           vesa 1024, svga_et4000 1024, svga_et3000 512,
//                           svga_paradise 512, ati 1024, everex 512,
//                           compaq 512, ncr 512, trident 1024, video7 1024,
//                           genoa 512, cirrus_key 256, chips 512, ahead_a/b
//                           512, cirrus 1024, oak 1024, ega 256). Each kind
//                           reports it through its own registers or BIOS.
//   VUEPAK_VESA_GRANULARITY_KB  VESA window granularity, 4/8/16/32/64
//                           (default 64).
//   VUEPAK_TEXT_MODE        text mode at start, 3 or 7 (default 3).
//   VUEPAK_TEXT_ROWS        text rows at start: 25, or more than 25 for the
//                           8x8 font (50 rows in mode 3, 43 in mode 7).
//   VUEPAK_TRIDENT_VERSION, VUEPAK_ATI_REVISION, VUEPAK_ET4000_CRTC37,
//   VUEPAK_CIRRUS_KEY_ID    the kind variants of Config below (numbers;
//                           0x.. accepted).
//   VUEPAK_FONT_INFO        0: the BIOS lacks AX=1130h (DL comes back as
//                           it went in), as Config::font_info_call = false.
//   VUEPAK_REFUSED_MODES    BIOS modes this board's BIOS will not set, as
//                           hexadecimal numbers separated by commas (VESA
//                           modes as 100..: "105,107" or "38" or "61,62"):
//                           AH=00h and the makers' mode calls leave the
//                           screen as it was, AX=4F02h answers 014Fh and
//                           changes nothing, while AX=4F01h still describes
//                           the mode (so DOSBox-X answers for the modes
//                           larger than it can draw).
//   VUEPAK_VESA_ATTRIBUTES  the mode attributes AX=4F01h reports for every
//                           mode (a number, 0x.. accepted; default 0x1B:
//                           supported, optional information, colour,
//                           graphics), e.g. 0x1A for modes the board cannot
//                           show.
//   VUEPAK_KEYS             key script: comma-separated decimal key codes;
//                           "0:59" reads 0, then 59 (a function key). When
//                           the script runs out, key_waiting/key_read print
//                           "vuepak: no more scripted keys" to stderr and exit
//                           with code 3. Without VUEPAK_KEYS keys come from
//                           stdin (raw, no echo, when it is a terminal);
//                           at end of input the same exit.
//   VUEPAK_CAPTURE_DIR      when set, every key_read made while a graphics
//                           mode is on first saves the screen as
//                           DIR/000.png, 001.png, ... (8-bit palette PNG,
//                           DAC value v written as (v << 2) | (v >> 4), as
//                           DOSBox's capture does).
//   DISPLAY, WAYLAND_DISPLAY  a program shows the screen in a window when
//                           a display can be reached, and takes its keys
//                           from the window unless VUEPAK_KEYS is set; see
//                           window/window.h. reset(Config) never opens one.
//   VUEPAK_VIDEO_LOG        when set to a file name, the access log (below)
//                           is written there at exit, one entry a line as
//                           describe() gives it ("int10 ax=4F02 bx=0101 ...",
//                           "out 3C4h 0Bh if=1", ...). Without it a program
//                           keeps no log.
//   VUEPAK_DAC_LOG          when set to a file name, every DAC block load
//                           (INT 10h AX=1012h) adds a line there: the
//                           milliseconds since the first load, the mode
//                           sets so far and the 768 DAC bytes after the
//                           load in hexadecimal, for following a fade.
//
// TEST API (namespace pcvideo, below; the model's own machinery is in
// machine.h, for the model's files and its adapters alone): reset(Config) powers on a fresh
// machine (the BIOS has set the start text mode; the log is empty); then the
// platform calls act on it, and the accessors read video memory, the DAC, the
// BIOS data area, the registers, the screen geometry and text, the window
// mapping and the access log (cleared by clear_log()). set_keys() replaces
// the key script. capture_raw()/capture_png() give the visible screen.
//
// MACHINE. Video memory of the configured size; the BIOS data area at
// 0040:0000-00FF (equipment word 10h, mode 49h, columns 4Ah, cursor shape
// 60h, CRTC base 63h, rows-1 84h, character height 85h, video control 87h);
// the adapter ROM at C000:0000-7FFF; the VGA sequencer, graphics controller,
// CRTC, attribute controller, misc output and DAC; the input status
// register whose retrace bit comes and goes as it is polled. Memory is
// decoded by graphics register 06h (A000 64 KB in graphics modes, B800 32 KB
// in colour text, B000 in mode 7); the graphics window shows video memory
// from the adapter's window position (read and write separately where the
// chip has two). Text is stored as character/attribute pairs from address 0.
// Packed (chain-4) window byte o is video memory byte base + o; the unchained
// layout (sequencer 04h bit 3 clear) puts plane p of address o at 4*o + p, so
// pixel (x, y) of a 360x480 unchained screen is byte y*360 + x.
//
// The adapter kinds are described at the top of their files (adapters/*.cpp):
// what each answers to the library's chipset probes, where its bank registers
// put the window, and its BIOS modes. Every BIOS mode
// set writes 0040:0084 = rows - 1 and 0040:0085 = character height: 16-line
// characters in the SVGA modes (rows = height / 16: 640x480 gives 1Dh), 8 in
// mode 13h, as DOSBox does. VESA mode sets store mode - 98h at 0040:0049, as
// DOSBox's S3 BIOS; AX=4F02h with bit 14 (linear frame buffer) fails.
//
// Port decoding follows DOSBox: index ports read back the last index (3CEh
// keeps 4 bits; some kinds more); unknown sequencer/graphics/CRTC indexes
// read 0 and drop writes; the CRTC and the status register answer at
// 3D4h/3D5h/3DAh when misc output bit 0 is set, else at 3B4h/3B5h/3BAh;
// every unassigned port reads FFh. INT 10h calls the BIOS does not know leave
// every register unchanged.
//
// The status register 3DAh: each read advances a counter; bit 3 (vertical
// retrace) is set for the last retrace_length reads of every retrace_period
// reads (defaults 4 of 16); bit 0 is set during retrace and on every other
// read. The counter starts at retrace_phase.
#ifndef VUEPAK_PCVIDEO_H
#define VUEPAK_PCVIDEO_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace pcvideo {

enum AdapterKind {
    KIND_VGAONLY,
    KIND_SVGA_S3,        // DOSBox svga_s3: S3 + VESA 2.0, 2 MB
    KIND_VESA_NOLFB,     // DOSBox vesa_nolfb: as svga_s3
    KIND_VESA_OLDVBE,    // DOSBox vesa_oldvbe: as svga_s3, VBE 1.2
    KIND_VESA,           // a plain VGA with a VESA BIOS (no S3 registers)
    KIND_SVGA_ET4000,    // DOSBox svga_et4000, 1 MB
    KIND_SVGA_ET3000,    // DOSBox svga_et3000, 512 KB
    KIND_SVGA_PARADISE,  // DOSBox svga_paradise, 512 KB
    KIND_ATI,
    KIND_EVEREX,  // Everex chip and BIOS
    KIND_COMPAQ,
    KIND_NCR,
    KIND_TRIDENT,
    KIND_VIDEO7,
    KIND_GENOA,
    KIND_CIRRUS_KEY,  // early Cirrus Logic, extension key from CRTC 1Fh
    KIND_CHIPS,
    KIND_AHEAD_A,
    KIND_AHEAD_B,
    KIND_CIRRUS,  // Cirrus Logic with unlock value 12h
    KIND_OAK,
    KIND_EGA,  // no VGA: AX=1A00h unanswered
    KIND_COUNT
};

// Name <-> kind ("svga_s3", ...); -1 when unknown.
int kind_from_name(const char* name);
const char* kind_name(int kind);
// Default video memory of a kind, in KB.
uint32_t kind_default_kb(int kind);

struct Config {
    int kind = KIND_SVGA_S3;
    bool everex_bios = false;  // add the Everex BIOS extension to kind
    uint32_t video_kb = 0;     // 0: the kind's default
    uint16_t vesa_granularity_kb = 64;
    int text_mode = 3;                    // 3 or 7
    int text_rows = 25;                   // 25, or 50 (43 in mode 7)
    bool font_info_call = true;           // false: AX=1130h unanswered (DL stays)
    std::vector<uint16_t> refused_modes;  // see VUEPAK_REFUSED_MODES
    uint16_t vesa_attributes = 0x001B;    // AX=4F01h mode attributes
    // Kind variants.
    int trident_version = 3;        // sequencer 0Bh low nibble (2..6; 2 = 8800CS, no 8900)
    int ati_rom_revision = 0x35;    // C000:0043 (below 33h: 18800 register BBh)
    uint16_t ati_ext_port = 0x1CE;  // C000:0010
    int et4000_crtc37 = -1;         // CRTC 37h after a mode set; -1: from the memory
    int cirrus_key_id = 0xEC;       // CRTC 1Fh with CRTC 0Ch = 0
    // Retrace model of 3DAh.
    uint32_t retrace_period = 16;
    uint32_t retrace_length = 4;
    uint32_t retrace_phase = 0;
    // Keys: the script (see VUEPAK_KEYS); use_script false reads stdin.
    bool use_script = true;
    std::string keys;
    std::string capture_dir;  // empty: no capture at key_read
    std::string dac_log;      // empty: DAC block loads are not written down
    bool log = true;          // keep the access log
    bool window = false;      // show the screen in a window (window/window.h)
};

// Start a fresh machine (power on, BIOS sets the text mode of the config).
void reset(const Config& config);
// As a program does: the settings from the environment variables above.
void reset_from_environment();
const Config& config();

// Keys.
void set_keys(const char* script);  // replaces the remaining script
size_t keys_left();                 // key codes still to be read

// Memory and registers.
uint32_t video_memory_size();        // bytes
uint8_t* video_memory();             // the whole video memory
uint8_t bios_data(uint16_t offset);  // byte 0040:offset
void set_bios_data(uint16_t offset, uint8_t value);
uint8_t rom_byte(uint16_t offset);  // byte C000:offset
const uint8_t* dac();               // 256 x (red, green, blue), 6-bit
uint8_t seq_reg(uint8_t index);     // stored values, no side effects
uint8_t gfx_reg(uint8_t index);
uint8_t crtc_reg(uint8_t index);
uint8_t misc_output();
bool interrupts_enabled();
// The graphics window's current mapping: video memory address of A000:0000
// for reads and for writes.
uint32_t window_read_base();
uint32_t window_write_base();

// Display state.
struct Screen {
    uint16_t mode;  // BIOS mode number (VESA modes as 100h..)
    bool graphics;
    uint16_t width;   // pixels (graphics) or columns (text)
    uint16_t height;  // pixels (graphics) or rows (text)
    uint8_t char_height;
};
Screen screen();
// Mode sets since power-on (each picture the viewer shows sets one).
uint32_t mode_sets();
// Text screen character and attribute (page 0).
uint8_t text_char(int row, int column);
uint8_t text_attr(int row, int column);
std::string text_row(int row);  // the characters of one row
// Counts of calls that have no other visible effect.
int print_screen_selects();  // AH=12h BL=20h calls
uint64_t window_bytes();     // written through the graphics window
uint16_t cursor_shape();     // last AH=01h CX

// Screen capture: the visible screen (width x height bytes of video memory
// from address 0) and the DAC.
void capture_raw(std::vector<uint8_t>* indices, uint8_t dac_out[768], int* width, int* height);
bool capture_png(const char* path);  // false when no graphics mode / IO error

// A DAC component (6 bits) as 8 bits, c as (c << 2) | (c >> 4), as DOSBox's
// capture gives it: the PNG capture and the window show colours so.
inline uint8_t dac_to_8bit(uint8_t c) { return (uint8_t)((c << 2) | (c >> 4)); }

// PNG encoder (8-bit palette, stored deflate blocks).
std::vector<uint8_t> encode_png(const uint8_t* indices, int width, int height,
                                const uint8_t rgb_palette[768]);
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// The access log: every port access, BIOS call and interrupt-flag change.
enum LogKind { LOG_IN, LOG_OUT, LOG_OUTW, LOG_BIOS, LOG_CLI, LOG_STI };
struct LogEntry {
    LogKind kind;
    uint16_t port;            // LOG_IN/OUT/OUTW
    uint16_t value;           // value read or written (OUTW: 16 bits)
    bool interrupts;          // interrupt flag at the access (enabled = true)
    uint16_t ax, bx, cx, dx;  // LOG_BIOS: registers at the call
};
const std::vector<LogEntry>& access_log();
void clear_log();
std::string describe(const LogEntry& entry);  // "out 3C4h 0Bh if=0"

// What shows the screen (the window) registers as the model's observer. The
// model tells it of the changes it may have to show; with no observer (the
// default), nobody is told.
class ScreenObserver {
public:
    virtual ~ScreenObserver() {}
    // Set while drawn() and palette_changed() are wanted (a window is open):
    // the model tests it before every one of those calls.
    bool showing = false;
    // After every BIOS mode set of a machine configured with window = true.
    virtual void mode_set() = 0;
    // Video memory bytes [low, high) were written.
    virtual void drawn(uint32_t low, uint32_t high) = 0;
    // DAC registers changed.
    virtual void palette_changed() = 0;
    // A scripted key is about to be read: bring what is shown up to date.
    virtual void flush() = 0;
    // The picture about to be shown (platform.h picture_shown): its stored
    // name, at most 70 characters, and its size.
    virtual void picture_shown(const char* name, int width, int height) = 0;
};
void set_observer(ScreenObserver* observer);  // null: none

// Keys. key_waiting() and key_read() ask a chain of sources, in the order
// of the slots below; the first that is active gives the keys. The sources
// that hold keys read ahead keep them in the one key queue (push_key ...):
// the key script fills it at reset() and set_keys(), the window and the
// console as keys come.
enum KeySlot {
    KEYS_PNG,      // --png: keys that step through the show (Linux layer)
    KEYS_WINDOW,   // the window, while it is open in a graphics mode
    KEYS_SCRIPT,   // the key script (VUEPAK_KEYS, set_keys), the model's own
    KEYS_CONSOLE,  // the terminal (Linux layer)
    KEY_SLOTS
};
class KeySource {
public:
    virtual ~KeySource() {}
    virtual bool active() = 0;
    virtual int16_t waiting() = 0;  // as key_waiting()
    virtual int16_t read() = 0;     // as key_read()
};
void set_key_source(KeySlot slot, KeySource* source);  // null: empty slot
void push_key(int16_t key);
size_t keys_queued();
int16_t pop_key();  // keys_queued() must not be 0
// The end of the keys: "vuepak: no more scripted keys" on stderr, exit 3.
[[noreturn]] void no_more_keys();

// Key codes as key_read() gives them: the ASCII ones, and the scan codes
// of the keys that read as 0 first (the key table pc_keys.def).
enum PcKey : int16_t {
#define PC_KEY(name, code, emulator, sdl, ascii) name = ascii,
#define PC_SCAN_KEY(name, code, emulator, sdl, scan) name = scan,
#include "pcvideo/pc_keys.def"
};
// A key that reads as 0, then as its scan code.
inline void push_scan(int16_t scan) {
    push_key(0);
    push_key(scan);
}

}  // namespace pcvideo

#endif
