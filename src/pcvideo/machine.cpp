// The PC video model's machine and its settings: the adapter kinds, power-on
// (reset) from a Config or the environment, the state every file shares,
// and the test API's accessors.
#include "pcvideo/machine.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace pcvideo {
namespace detail {

namespace {

struct KindInfo {
    const char* name;
    uint32_t default_kb;
};

// Indexed by the KIND_ constants, so the rows must stay in their order: kind_from_name() returns
// the row number as the kind. The size is used when the settings give none.
const KindInfo KINDS[KIND_COUNT] = {
    {"vgaonly", 256},  {"svga_s3", 2048},     {"vesa_nolfb", 2048}, {"vesa_oldvbe", 2048},
    {"vesa", 1024},    {"svga_et4000", 1024}, {"svga_et3000", 512}, {"svga_paradise", 512},
    {"ati", 1024},     {"everex", 512},       {"compaq", 512},      {"ncr", 512},
    {"trident", 1024}, {"video7", 1024},      {"genoa", 512},       {"cirrus_key", 256},
    {"chips", 512},    {"ahead_a", 512},      {"ahead_b", 512},     {"cirrus", 1024},
    {"oak", 1024},     {"ega", 256},
};

// Null until the first reset(), which replaces the whole object. A reference got from machine()
// therefore must not be kept across a reset.
Machine* g_machine = nullptr;
// reset_from_environment() may run more than once; this keeps write_log_file() from being
// registered again.
bool g_atexit_done = false;

Adapter* make_kind(const Config& c) {
    Adapter* a = nullptr;
    // Three kinds share make_s3() and differ at most in its argument. KIND_VGAONLY has no case of
    // its own and gets the plain VGA from the default, as does a number outside the list.
    switch (c.kind) {
    case KIND_SVGA_S3: a = make_s3(0x0200); break;
    case KIND_VESA_NOLFB: a = make_s3(0x0200); break;
    case KIND_VESA_OLDVBE: a = make_s3(0x0102); break;
    case KIND_VESA: a = make_vesa(); break;
    case KIND_SVGA_ET4000: a = make_et4000(); break;
    case KIND_SVGA_ET3000: a = make_et3000(); break;
    case KIND_SVGA_PARADISE: a = make_paradise(); break;
    case KIND_ATI: a = make_ati(); break;
    case KIND_EVEREX: a = make_everex(); break;
    case KIND_COMPAQ: a = make_compaq(); break;
    case KIND_NCR: a = make_ncr(); break;
    case KIND_TRIDENT: a = make_trident(); break;
    case KIND_VIDEO7: a = make_video7(); break;
    case KIND_GENOA: a = make_genoa(); break;
    case KIND_CIRRUS_KEY: a = make_cirrus_key(); break;
    case KIND_CHIPS: a = make_chips(); break;
    case KIND_AHEAD_A: a = make_ahead(false); break;
    case KIND_AHEAD_B: a = make_ahead(true); break;
    case KIND_CIRRUS: a = make_cirrus(); break;
    case KIND_OAK: a = make_oak(); break;
    case KIND_EGA: a = make_ega(); break;
    default: a = make_vga(); break;
    }
    // The extra BIOS is built around the adapter already chosen, and the result takes its place in
    // the machine. An Everex adapter is left as it is.
    if (c.everex_bios && c.kind != KIND_EVEREX) a = make_everex_bios(a);
    return a;
}

// Looks at g_machine directly, because machine() would build a new machine during exit if there
// were none. The log written is that of the last machine, since a reset starts an empty one.
void write_log_file() {
    const char* path = getenv("VUEPAK_VIDEO_LOG");
    if (!path || !*path || !g_machine) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    for (const LogEntry& e : g_machine->log) fprintf(f, "%s\n", describe(e).c_str());
    fclose(f);
}

// The fallback serves for an unset or empty variable only; text that is no number gives 0. Base 0
// accepts 0x400 as well as 1024.
uint32_t env_number(const char* name, uint32_t fallback) {
    const char* v = getenv(name);
    if (!v || !*v) return fallback;
    return (uint32_t)strtoul(v, nullptr, 0);
}

}  // namespace

// Stored low byte first, as on the PC: 0x1234 at 0x50 puts 0x34 at 0x50 and 0x12 at 0x51. The
// masks keep both bytes inside the 256-byte area, so the high byte of offset 0xFF lands at 0.
void write_bda16(Machine& m, uint16_t offset, uint16_t value) {
    m.bda[offset & 0xFF] = (uint8_t)value;
    m.bda[(offset + 1) & 0xFF] = (uint8_t)(value >> 8);
}

uint16_t read_bda16(Machine& m, uint16_t offset) {
    return (uint16_t)(m.bda[offset & 0xFF] | (m.bda[(offset + 1) & 0xFF] << 8));
}

void visible_size(const Machine& m, int* width, int* height) {
    if (!m.mode.graphics) {
        *width = m.mode.width;
        *height = m.mode.height;
        return;
    }
    if (m.chain4()) {
        *width = m.mode.width;
        *height = m.mode.height;
        return;
    }
    uint32_t lines = (uint32_t)(m.crtc[0x12] | ((m.crtc[0x07] & 0x02) << 7) |
                                ((m.crtc[0x07] & 0x40) << 3)) +
                     1;
    uint32_t scan = (uint32_t)(m.crtc[0x09] & 0x1F) + 1;
    if (m.crtc[0x09] & 0x80) scan *= 2;
    *width = m.crtc[0x13] * 8;
    *height = (int)(lines / scan);
}

// Builds the machine from the environment variables on first use. A caller that wants its own
// settings calls reset() beforehand, and the environment is then not read.
Machine& machine() {
    if (!g_machine) reset_from_environment();
    return *g_machine;
}

void log_entry(const LogEntry& e) {
    Machine& m = machine();
    if (m.cfg.log) m.log.push_back(e);
}

}  // namespace detail

// The test API.

using namespace detail;

int kind_from_name(const char* name) {
    // The table names are tried first, then the short aliases below. Matching is exact and
    // case-sensitive, and -1 means an unknown name.
    for (int i = 0; i < KIND_COUNT; i++)
        if (strcmp(name, KINDS[i].name) == 0) return i;
    if (strcmp(name, "paradise") == 0) return KIND_SVGA_PARADISE;
    if (strcmp(name, "et4000") == 0) return KIND_SVGA_ET4000;
    if (strcmp(name, "et3000") == 0) return KIND_SVGA_ET3000;
    if (strcmp(name, "s3") == 0) return KIND_SVGA_S3;
    if (strcmp(name, "vga") == 0) return KIND_VGAONLY;
    return -1;
}

const char* kind_name(int kind) { return kind >= 0 && kind < KIND_COUNT ? KINDS[kind].name : "?"; }

uint32_t kind_default_kb(int kind) {
    return kind >= 0 && kind < KIND_COUNT ? KINDS[kind].default_kb : 256;
}

void reset(const Config& config) {
    // The video memory's storage is kept from one machine to the next: a
    // power-on then costs a clear, not a fresh allocation of megabytes.
    std::vector<uint8_t> storage;
    // The memory has to be swapped out before the old machine is deleted, or its storage would go
    // with it.
    if (g_machine) {
        storage.swap(g_machine->vram);
        delete g_machine->adapter;
        delete g_machine;
    }
    // The global is set before the adapter and BIOS code run, so a call to machine() from there
    // finds this machine instead of starting another reset.
    g_machine = new Machine();
    Machine& m = *g_machine;
    m.vram.swap(storage);
    m.cfg = config;
    // A size of 0 asks for the kind's default. The result is held between 256 KB and 4 MB and
    // stored back, so that config() reports the size in use.
    uint32_t kb = config.video_kb ? config.video_kb : kind_default_kb(config.kind);
    if (kb < 256) kb = 256;
    if (kb > 4096) kb = 4096;
    m.cfg.video_kb = kb;
    if (m.cfg.vesa_granularity_kb == 0 || m.cfg.vesa_granularity_kb > 64)
        m.cfg.vesa_granularity_kb = 64;
    m.vram.assign((size_t)kb * 1024, 0);
    memset(m.bda, 0, sizeof m.bda);
    memset(m.rom, 0, sizeof m.rom);
    m.rom[0] = 0x55;
    m.rom[1] = 0xAA;
    // The length is counted in units of 512 bytes: 0x40 times 512 is 32768.
    m.rom[2] = 0x40;  // 32 KB
    m.seq_index = m.gfx_index = m.crtc_index = 0;
    memset(m.seq, 0, sizeof m.seq);
    memset(m.gfx, 0, sizeof m.gfx);
    memset(m.crtc, 0, sizeof m.crtc);
    memset(m.attr, 0, sizeof m.attr);
    m.attr_index = 0;
    m.attr_flipflop = false;
    m.feature = 0;
    m.misc = 0x67;
    memset(m.dac, 0, sizeof m.dac);
    m.dac_write_index = m.dac_read_index = m.dac_component = m.dac_state = 0;
    m.pel_mask = 0xFF;
    m.status_reads = config.retrace_phase;
    m.mode = ModeInfo{3, 80, 25, 16, false, 0x67};
    m.vesa_mode = 0;
    m.vesa_window = 0;
    m.print_screen_selects = 0;
    m.cursor_shape = 0x0607;
    m.if_flag = true;
    m.capture_count = 0;
    m.mode_sets = 0;
    // The queue is filled whether or not use_script is set; that flag decides only whether
    // ScriptKeys is offered as a source.
    parse_keys(m, m.cfg.keys.c_str());
    // Order matters: the registers and memory above are cleared first, power_on() then works on
    // that known state, and bios_boot() needs the adapter in place.
    m.adapter = make_kind(m.cfg);
    m.adapter->power_on(m);
    bios_boot(m);
    // Cleared last, so the access log starts with the program's own accesses and not with those of
    // the boot.
    m.log.clear();
}

void reset_from_environment() {
    Config c;
    const char* adapter = getenv("VUEPAK_ADAPTER");
    if (adapter && *adapter) {
        std::string name = adapter;
        if (name.compare(0, 7, "everex+") == 0) {
            c.everex_bios = true;
            name = name.substr(7);
        }
        int k = kind_from_name(name.c_str());
        if (k < 0) {
            fprintf(stderr, "vuepak: unknown VUEPAK_ADAPTER \"%s\"\n", adapter);
            exit(3);
        }
        c.kind = k;
    }
    c.video_kb = env_number("VUEPAK_VIDEO_KB", 0);
    c.vesa_granularity_kb = (uint16_t)env_number("VUEPAK_VESA_GRANULARITY_KB", 64);
    c.text_mode = (int)env_number("VUEPAK_TEXT_MODE", 3);
    c.text_rows = (int)env_number("VUEPAK_TEXT_ROWS", 25);
    c.trident_version = (int)env_number("VUEPAK_TRIDENT_VERSION", (uint32_t)c.trident_version);
    c.ati_rom_revision = (int)env_number("VUEPAK_ATI_REVISION", (uint32_t)c.ati_rom_revision);
    if (getenv("VUEPAK_ET4000_CRTC37"))
        c.et4000_crtc37 = (int)env_number("VUEPAK_ET4000_CRTC37", 0);
    c.cirrus_key_id = (int)env_number("VUEPAK_CIRRUS_KEY_ID", (uint32_t)c.cirrus_key_id);
    c.font_info_call = env_number("VUEPAK_FONT_INFO", 1) != 0;
    const char* refused = getenv("VUEPAK_REFUSED_MODES");
    for (const char* p = refused; p && *p;) {
        char* end = nullptr;
        unsigned long mode = strtoul(p, &end, 16);
        if (end == p || mode > 0xFFFF || (*end != ',' && *end != '\0')) {
            fprintf(stderr,
                    "vuepak: VUEPAK_REFUSED_MODES \"%s\" is not a list of hexadecimal modes\n",
                    refused);
            exit(3);
        }
        c.refused_modes.push_back((uint16_t)mode);
        p = (*end == ',') ? end + 1 : end;
    }
    c.vesa_attributes = (uint16_t)env_number("VUEPAK_VESA_ATTRIBUTES", c.vesa_attributes);
    const char* keys = getenv("VUEPAK_KEYS");
    c.use_script = keys != nullptr;
    if (keys) c.keys = keys;
    const char* dir = getenv("VUEPAK_CAPTURE_DIR");
    if (dir) c.capture_dir = dir;
    const char* dac_log = getenv("VUEPAK_DAC_LOG");
    if (dac_log) c.dac_log = dac_log;
    const char* logfile = getenv("VUEPAK_VIDEO_LOG");
    c.log = logfile && *logfile;
    c.window = true;
    reset(c);
    if (!g_atexit_done) {
        g_atexit_done = true;
        atexit(write_log_file);
    }
}

const Config& config() { return machine().cfg; }
uint32_t mode_sets() { return machine().mode_sets; }

uint32_t video_memory_size() { return machine().vram_size(); }
// The pointer is good until the next reset(), which clears the memory and may move it.
uint8_t* video_memory() { return machine().vram.data(); }
uint8_t bios_data(uint16_t offset) { return machine().bda[offset & 0xFF]; }
void set_bios_data(uint16_t offset, uint8_t value) { machine().bda[offset & 0xFF] = value; }
uint8_t rom_byte(uint16_t offset) { return offset < 0x8000 ? machine().rom[offset] : 0xFF; }
const uint8_t* dac() { return machine().dac; }
// Reads the register by number without touching the index port or the log, so a test can look
// without disturbing the program's state.
uint8_t seq_reg(uint8_t index) {
    Machine& m = machine();
    uint8_t v = 0;
    if (index < 5) return m.seq[index];
    return m.adapter->seq_read(m, index, v) ? v : 0;
}
uint8_t gfx_reg(uint8_t index) {
    Machine& m = machine();
    uint8_t v = 0;
    if (index < 9) return m.gfx[index];
    return m.adapter->gfx_read(m, index, v) ? v : 0;
}
uint8_t crtc_reg(uint8_t index) {
    Machine& m = machine();
    uint8_t v = 0;
    if (index < 0x19) return m.crtc[index];
    return m.adapter->crtc_read(m, index, v) ? v : 0;
}
uint8_t misc_output() { return machine().misc; }
bool interrupts_enabled() { return machine().if_flag; }

uint32_t window_read_base() {
    uint32_t r, w;
    machine().adapter->window(machine(), &r, &w);
    return r;
}
uint32_t window_write_base() {
    uint32_t r, w;
    machine().adapter->window(machine(), &r, &w);
    return w;
}

Screen screen() {
    Machine& m = machine();
    Screen s;
    // A VESA mode number takes precedence over the standard one; 0 means that no VESA mode is set.
    s.mode = m.vesa_mode ? m.vesa_mode : m.mode.number;
    s.graphics = m.mode.graphics;
    int w, h;
    visible_size(m, &w, &h);
    s.width = (uint16_t)w;
    s.height = (uint16_t)h;
    s.char_height = m.mode.char_height;
    return s;
}

uint8_t text_char(int row, int column) {
    Machine& m = machine();
    // Each cell is a character byte and an attribute byte. In 80 columns, row 1 column 2 is cell
    // 82, so its character is at 164 and its attribute at 165.
    return m.vram[((uint32_t)(row * m.mode.width + column) * 2) % m.vram_size()];
}

uint8_t text_attr(int row, int column) {
    Machine& m = machine();
    return m.vram[((uint32_t)(row * m.mode.width + column) * 2 + 1) % m.vram_size()];
}

// Gives one raw byte for each column, with trailing blanks kept and no conversion of the character
// set.
std::string text_row(int row) {
    std::string s;
    for (int c = 0; c < machine().mode.width; c++) s += (char)text_char(row, c);
    return s;
}

int print_screen_selects() { return machine().print_screen_selects; }
uint64_t window_bytes() { return machine().window_bytes; }
uint16_t cursor_shape() { return machine().cursor_shape; }

const std::vector<LogEntry>& access_log() { return machine().log; }
void clear_log() { machine().log.clear(); }

std::string describe(const LogEntry& e) {
    char buf[96];
    switch (e.kind) {
    case LOG_IN:
        // A status read during retrace with interrupts on comes out as "in 3DAh -> 09h if=1".
        snprintf(buf, sizeof buf, "in %03Xh -> %02Xh if=%d", e.port, e.value, e.interrupts);
        break;
    case LOG_OUT:
        snprintf(buf, sizeof buf, "out %03Xh %02Xh if=%d", e.port, e.value, e.interrupts);
        break;
    case LOG_OUTW:
        snprintf(buf, sizeof buf, "outw %03Xh %04Xh if=%d", e.port, e.value, e.interrupts);
        break;
    case LOG_BIOS:
        snprintf(buf, sizeof buf, "int10 ax=%04X bx=%04X cx=%04X dx=%04X if=%d", e.ax, e.bx, e.cx,
                 e.dx, e.interrupts);
        break;
    case LOG_CLI: snprintf(buf, sizeof buf, "cli"); break;
    case LOG_STI: snprintf(buf, sizeof buf, "sti"); break;
    }
    return buf;
}

}  // namespace pcvideo
