// The PC video model's adapter kinds: each answers the chipset probes of
// the graphics library as its chip would (and no other kind's), reports its memory,
// sets its 640x480 BIOS mode with the BIOS data DOSBox leaves, and places a
// picture drawn through its bank routine where it belongs.
//
// The probes and bank routines below are written here independently, for
// the test only; the library has its own in src/svga/.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "pcvideo/pcvideo.h"
#include "platform/platform.h"

namespace {

using pcvideo::Config;

// ---- Bank routines ----------------------------------------------------------

enum Routine { R_NONE, R_VESA, R_ATI, R_EVEREX, R_COMPAQ, R_NCR, R_TRIDENT, R_VIDEO7,
               R_GENOA, R_PARADISE, R_CHIPS, R_ET3000, R_ET4000, R_AHEAD_A, R_AHEAD_B,
               R_CIRRUS, R_OAK };

// Set by detect() from the ROM bytes at C000:0010 and C000:0011, low byte first. bank() with R_ATI
// needs it, so detect() has to run on an ATI configuration first; until then it is 0.
uint16_t g_ati_port = 0;
// Window granularity in KB as the VESA mode info reports it. Zero makes bank() pass its number
// through unscaled.
int g_vesa_gran = 0;

// Leaves the index selected, so a plain read of the data port afterwards returns the same
// register.
uint8_t read_indexed(uint16_t port, uint8_t index) {
    port_out(port, index);
    return port_in((uint16_t)(port + 1));
}
// One word write reaches both ports: the low byte goes to the index port and the high byte to the
// data port after it. Index 0Eh with value 03h goes out as 030Eh.
void write_indexed(uint16_t port, uint8_t index, uint8_t value) {
    port_outw(port, (uint16_t)(index | (value << 8)));
}
// The miscellaneous output register is read at 3CCh but written at 3C2h. Reading it first keeps
// the clock, sync and address bits of the current mode.
void misc_bit5(bool set) {
    uint8_t m = port_in(0x3CC);
    port_out(0x3C2, (uint8_t)(set ? (m | 0x20) : (m & ~0x20)));
}

// The number counts steps of the routine's own granularity, not always 64 KB: the caller scales
// it. Both early returns leave interrupts on; the chip cases must leave by break, because a return
// from inside the switch would skip interrupts_on().
void bank(Routine r, int16_t n16) {
    uint8_t n = (uint8_t)n16;
    if (r == R_NONE) return;
    if (r == R_VESA) {
        interrupts_off();
        BiosRegs b = {};
        b.ax = 0x4F05;
        b.bx = 0;
        // DX counts granularity units while n16 counts 64 KB banks, so bank 3 with 4 KB
        // granularity becomes 3 * 64 / 4 = 48.
        b.dx = g_vesa_gran ? (uint16_t)(n16 * 64 / g_vesa_gran) : (uint16_t)n16;
        video_bios(&b);
        interrupts_on();
        return;
    }
    interrupts_off();
    switch (r) {
    case R_ATI: {
        port_out(g_ati_port, 0xB2);
        uint8_t v = port_in((uint16_t)(g_ati_port + 1));
        // Only bits 1-4 of register B2h take the bank; the mask E1h keeps the others. Bank 5 puts
        // 0Ah there.
        port_outw(g_ati_port, (uint16_t)(0xB2 | (((v & 0xE1) | (n * 2)) << 8)));
        break;
    }
    case R_EVEREX:
        // The two bank bits live in different registers: bit 0 goes to bit 7 of sequencer 08h, bit
        // 1 goes inverted to miscellaneous bit 5. Bank 2 therefore clears both, and bank 0 leaves
        // miscellaneous bit 5 set.
        write_indexed(0x3C4, 0x08, (uint8_t)((read_indexed(0x3C4, 0x08) & 0x7F) | ((n & 1) << 7)));
        misc_bit5(!(n & 2));
        break;
    case R_COMPAQ: write_indexed(0x3CE, 0x0F, 0x05); write_indexed(0x3CE, 0x45, n); break;
    case R_NCR: write_indexed(0x3C4, 0x18, n); write_indexed(0x3C4, 0x19, 0); break;
    case R_TRIDENT:
        write_indexed(0x3CE, 0x06, (uint8_t)(read_indexed(0x3CE, 0x06) | 4));
        write_indexed(0x3C4, 0x0B, 0);
        // The value is thrown away; the read is made for its effect on the chip and has to stay
        // between the writes to 0Bh and 0Eh.
        read_indexed(0x3C4, 0x0B);
        // Bit 1 is stored inverted, so bank 0 writes 2, bank 1 writes 3 and bank 2 writes 0.
        write_indexed(0x3C4, 0x0E, (uint8_t)(n ^ 2));
        break;
    case R_VIDEO7: {
        // The four bank bits are spread over three registers: bit 0 to F9h, bit 1 to miscellaneous
        // bit 5, bits 2-3 to F6h, where they are stored twice. Bank 13 (1101b) gives F9h = 1,
        // miscellaneous bit 5 clear and a low nibble of 0Fh in F6h.
        uint8_t m = n & 0x0F;
        write_indexed(0x3C4, 0x06, 0xEA);
        write_indexed(0x3C4, 0xF9, m & 1);
        uint8_t hi = (uint8_t)((m >> 2) & 3);
        write_indexed(0x3C4, 0xF6, (uint8_t)((read_indexed(0x3C4, 0xF6) & 0xF0) | hi | (hi << 2)));
        misc_bit5((m & 2) != 0);
        break;
    }
    // The bank goes into bits 0-2 and again into bits 3-5, so bank 3 writes 5Bh. Nothing masks n
    // here: a bank above 7 would run the two fields into each other.
    case R_GENOA: write_indexed(0x3C4, 0x06, (uint8_t)(n | (n * 8) | 0x40)); break;
    // Register 09h takes writes only while the low bits of 0Fh hold 5, so the 0Fh write must come
    // first.
    case R_PARADISE: write_indexed(0x3CE, 0x0F, 0x05); write_indexed(0x3CE, 0x09, n); break;
    case R_CHIPS:
        // The two values sent to 46E8h differ only in bit 4, which is set just around the write to
        // 103h. The order of these three writes matters.
        port_outw(0x46E8, 0x001E);
        port_outw(0x103, 0x0080);
        port_outw(0x46E8, 0x000E);
        port_outw(0x3D6, (uint16_t)(0x10 | (n << 8)));
        break;
    // Same doubled three-bit layout as Genoa's, on a plain port: bank 5 writes 6Dh.
    case R_ET3000: { uint8_t m = n & 7; port_out(0x3CD, (uint8_t)(m | (m * 8) | 0x40)); break; }
    case R_ET4000: {
        // The two key writes come before the bank write. The bank then fills both nibbles of 3CDh,
        // so bank 4 writes 44h.
        port_out(0x3BF, 0x03);
        port_out(0x3D8, 0xA0);
        uint8_t m = n & 0x0F;
        port_out(0x3CD, (uint8_t)(m | (m * 16)));
        break;
    }
    case R_AHEAD_A: {
        write_indexed(0x3CE, 0x0F, 0x20);
        // Bit 0 of the bank goes to miscellaneous bit 5, and the remaining bits go to the low
        // three bits of port 3D0h. Bank 5 sets the miscellaneous bit and writes 2 there.
        misc_bit5(n & 1);
        port_out(0x3CF, 0);
        uint8_t v = port_in(0x3D0);
        // A word write at 3CFh sends its low byte, 0, to 3CFh and its high byte to 3D0h, which is
        // why the value is shifted by 8.
        port_outw(0x3CF, (uint16_t)(((v & 0xF8) | (n >> 1)) << 8));
        break;
    }
    case R_AHEAD_B: write_indexed(0x3CE, 0x0F, 0x20); write_indexed(0x3CE, 0x0D, (uint8_t)(n | (n << 4))); break;
    case R_CIRRUS: write_indexed(0x3C4, 0x06, 0x12); write_indexed(0x3CE, 0x09, n); break;
    case R_OAK: { uint8_t m = n & 0x0F; write_indexed(0x3DE, 0x11, (uint8_t)(m | (m << 4))); break; }
    default: break;
    }
    interrupts_on();
}

// ---- Probes ------------------------------------------------------------------

bool test_register_bits(uint16_t port, uint8_t index, uint8_t mask) {
    // Both halves are needed. An undecoded port reads FFh and would pass the first check, but it
    // fails when the bits have to read back as zero. Bits outside the mask are ignored, and the
    // old value is written back whatever the outcome.
    port_out(port, index);
    uint8_t old = port_in((uint16_t)(port + 1));
    port_out((uint16_t)(port + 1), mask);
    bool ok = (port_in((uint16_t)(port + 1)) & mask) == mask;
    port_out((uint16_t)(port + 1), 0);
    ok = ok && (port_in((uint16_t)(port + 1)) & mask) == 0;
    port_out((uint16_t)(port + 1), old);
    return ok;
}

// The same two-way check as test_register_bits() for a port without an index.
bool test_port_bits(uint16_t port, uint8_t mask) {
    uint8_t old = port_in(port);
    port_out(port, mask);
    bool ok = (port_in(port) & mask) == mask;
    port_out(port, 0);
    ok = ok && (port_in(port) & mask) == 0;
    port_out(port, old);
    return ok;
}

// Works on whichever bank is mapped at the moment, so the caller must select the same bank again
// to put the returned byte back.
uint8_t exchange(uint8_t v) {
    uint8_t old = mem_read(0xB800, 0);
    mem_write(0xB800, 0, v);
    return old;
}

// Puts different bytes at the same address in banks 1 and 0, then reads both back. If the routine
// switches nothing, the second write replaces the first: with the first pair, bank 1 reads 12h
// instead of 34h. Ends with bank 0 selected.
bool test_bank_switching(Routine r) {
    const uint8_t pairs[2][2] = {{0x34, 0x12}, {0x21, 0x43}};
    bool ok = true;
    for (auto& p : pairs) {
        bank(r, 1);
        uint8_t old1 = exchange(p[0]);
        bank(r, 0);
        uint8_t old0 = exchange(p[1]);
        bank(r, 1);
        ok = ok && mem_read(0xB800, 0) == p[0];
        bank(r, 0);
        ok = ok && mem_read(0xB800, 0) == p[1];
        bank(r, 0);
        // Bank 0 is restored before bank 1 for the case where no switching happens. There old0 is
        // only the test byte just written, and old1 is the original content, so it has to be
        // written last.
        mem_write(0xB800, 0, old0);
        bank(r, 1);
        mem_write(0xB800, 0, old1);
        bank(r, 0);
    }
    return ok;
}

BiosRegs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
              void* es_di = nullptr) {
    BiosRegs r = {};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es_di = es_di;
    video_bios(&r);
    return r;
}

// The defaults suit a match made before anything else, with result 1. The flags accumulate, while
// routine, gran and memory describe the latest match. Both gran and memory are in KB.
struct Detection {
    int result = 1;
    std::set<std::string> flags;
    Routine routine = R_NONE;
    int gran = 64;
    int memory = 256;
};

// The first match ends the search, except for Everex, so the order is part of the logic: some
// later tests also pass on chips probed earlier. The probes change chip registers and do not
// restore all of them, so start from hostvideo::reset().
Detection detect() {
    Detection d;
    // Captures d by reference, so flags inserted earlier stay in the copy it returns.
    auto found = [&](const char* flag, Routine r, int gran, int mem) {
        d.flags.insert(flag);
        d.routine = r;
        d.gran = gran;
        d.memory = mem;
        return d;
    };
    uint8_t buf[256];
    BiosRegs r = call(0x4F00, 0, 0, 0, buf);
    // AX = 004Fh means the call is supported and succeeded. The memory size is in 64 KB units, so
    // 16 gives 1024 KB; only the low byte of the count is read.
    if (r.ax == 0x004F) return found("vesa", R_VESA, 64, buf[0x12] * 64);
    // Both characters, "31", must match: the S3 ROM has a '3' at the first address too.
    if (mem_read(0xC000, 0x40) == 0x33 && mem_read(0xC000, 0x41) == 0x31) {
        g_ati_port = (uint16_t)(mem_read(0xC000, 0x10) | (mem_read(0xC000, 0x11) << 8));
        uint8_t rev = mem_read(0xC000, 0x43);
        int mem = 256;
        interrupts_off();
        // Revisions below 33h report memory in register BBh, later ones in B0h. Only from 34h on
        // is bit 3 of B0h considered, so a 1024 KB card of revision 33h is reported as 512.
        if (rev < 0x33) {
            port_out(g_ati_port, 0xBB);
            if (port_in((uint16_t)(g_ati_port + 1)) & 0x20) mem = 512;
        } else {
            port_out(g_ati_port, 0xB0);
            uint8_t v = port_in((uint16_t)(g_ati_port + 1));
            if (v & 0x10) mem = 512;
            if (rev >= 0x34 && (v & 0x08)) mem = 1024;
        }
        interrupts_on();
        return found("ati", R_ATI, 64, mem);
    }
    r = call(0x7000, 0);
    if ((r.ax & 0xFF) == 0x70) {
        // The returned copy is dropped on purpose and the search goes on, since another chip can
        // sit behind this BIOS. If nothing else matches, result stays 0 while the flag and memory
        // size remain.
        found("everex", R_EVEREX, 64, (r.cx >> 8) & 0xC0 ? 512 : 256);
        d.result = 0;
    }
    auto done = [&](const char* flag, Routine rt, int gran, int mem) {
        // Undoes the 0 that an earlier Everex match left in result.
        d.result = 1;
        return found(flag, rt, gran, mem);
    };
    r = call(0xBF03, 0, 0);
    if (r.ax == 0xBF03 && (r.cx & 0x40)) return done("compaq", R_COMPAQ, 4, 512);
    if (test_register_bits(0x3C4, 0x05, 0xFF)) {
        write_indexed(0x3C4, 0x05, 0x00);
        // Register 10h must refuse writes with 05h at 0 and accept them with 05h at 1; an ordinary
        // register that always accepts them fails the first part. 05h is left at 1, and bank()
        // does not write it for R_NCR.
        bool locked = !test_register_bits(0x3C4, 0x10, 0xFF);
        write_indexed(0x3C4, 0x05, 0x01);
        if (locked && test_register_bits(0x3C4, 0x10, 0xFF)) return done("ncr", R_NCR, 16, 512);
    }
    port_out(0x3C4, 0x0B);
    uint8_t v = port_in(0x3C5) & 0x0F;
    // Versions 3 to 6 take their memory size from the low two bits of CRTC 1Fh, where 2 and 3 both
    // mean 1024 KB. Version 2 skips that read and reports 512.
    if (v >= 2 && v <= 6) {
        int mem = 512;
        if (v >= 3) {
            d.flags.insert("trident_8900");
            uint8_t m = read_indexed(0x3D4, 0x1F) & 3;
            mem = m == 0 ? 256 : m == 1 ? 512 : 1024;
        }
        return done("trident", R_TRIDENT, 64, mem);
    }
    r = call(0x6F00, 0);
    // 5637h is "V7" in ASCII. The count from the second call maps 0-1 to 256 KB, 2-3 to 512 and
    // above that to 1024.
    if (r.bx == 0x5637) {
        r = call(0x6F07);
        int m = (r.ax >> 8) & 0x7F;
        return done("video7", R_VIDEO7, 64, m > 3 ? 1024 : m > 1 ? 512 : 256);
    }
    // Both tests are required because Tseng chips pass the second one.
    if (test_register_bits(0x3D4, 0x2E, 0x03) && test_register_bits(0x3C4, 0x06, 0x3F))
        return done("genoa", R_GENOA, 64, 512);
    {
        uint8_t c0c = read_indexed(0x3D4, 0x0C);
        write_indexed(0x3D4, 0x0C, 0);
        uint8_t id = read_indexed(0x3D4, 0x1F);
        // The chip's id, with its nibbles swapped, must make sequencer 06h read 0, and the id
        // itself must make it read 1. For an id of 2Ah the two writes would be A2h and 2Ah. CRTC
        // 0Ch has to be 0 while the id is read and is put back before the result is used.
        write_indexed(0x3C4, 0x06, (uint8_t)((id << 4) | (id >> 4)));
        bool a = read_indexed(0x3C4, 0x06) == 0;
        write_indexed(0x3C4, 0x06, id);
        bool b = read_indexed(0x3C4, 0x06) == 1;
        write_indexed(0x3D4, 0x0C, c0c);
        if (a && b) return done("cirrus_key", R_NONE, 64, 256);
    }
    // A zero here only shows that the register may be locked, so the bank test after unlocking
    // decides.
    if (read_indexed(0x3CE, 0x09) == 0) {
        write_indexed(0x3CE, 0x0F, 0x05);
        if (test_bank_switching(R_PARADISE))
            return done("paradise", R_PARADISE, 4, (read_indexed(0x3CE, 0x0B) & 0x80) ? 512 : 256);
    }
    r = call(0x5F00, 0);
    if ((r.ax & 0xFF) == 0x5F) return done("chips", R_CHIPS, 16, (r.bx >> 8) >= 1 ? 512 : 256);
    {
        // The mask doubles as the chip choice: FFh for the ET4000, 3Fh for the ET3000, 0 for
        // neither. The ET3000 needs the narrower one because bit 7 of its port 3CDh reads back as
        // 0.
        int mask = 0;
        if (test_register_bits(0x3D4, 0x33, 0x0F)) {
            port_out(0x3BF, 0x03);
            port_out(0x3D8, 0xA0);
            mask = 0xFF;
        } else if (test_register_bits(0x3D4, 0x25, 0x1F)) {
            mask = 0x3F;
        }
        if (mask && test_port_bits(0x3CD, (uint8_t)mask)) {
            if (mask == 0x3F) return done("tseng", R_ET3000, 64, 512);
            d.flags.insert("et4000");
            uint8_t c37 = read_indexed(0x3D4, 0x37);
            int mem = 256;
            // The size bits count only when bit 3 is set: 0Fh gives 1024 KB, 0Ah gives 512, and
            // 07h stays at 256.
            if (c37 & 0x08) {
                if ((c37 & 3) == 2) mem = 512;
                if ((c37 & 3) == 3) mem = 1024;
            }
            return done("tseng", R_ET4000, 64, mem);
        }
    }
    write_indexed(0x3CE, 0x0F, 0x20);
    // Index 0Fh is still selected, so this reads back the register just written. A register that
    // merely holds its value returns 20h as well, as Paradise's does, so this probe has to follow
    // that one.
    v = port_in(0x3CF);
    if (v == 0x21) return done("ahead_b", R_AHEAD_B, 64, 512);
    if (v == 0x20) return done("ahead_a", R_AHEAD_A, 64, 512);
    write_indexed(0x3C4, 0x06, 0x00);
    // Registers 09h and 0Ah must both refuse writes while 06h is 0 and both accept them once it is
    // 12h. The size code then scales 256 KB: 2 gives 1024, 3 gives 2048.
    if (!test_register_bits(0x3C4, 0x09, 0xFF) && !test_register_bits(0x3C4, 0x0A, 0xFF)) {
        write_indexed(0x3C4, 0x06, 0x12);
        if (test_register_bits(0x3C4, 0x09, 0xFF) && test_register_bits(0x3C4, 0x0A, 0xFF) &&
            test_bank_switching(R_CIRRUS)) {
            int m = read_indexed(0x3C4, 0x0A) & 3;
            return done("cirrus_unlock", R_CIRRUS, 4, 256 << m);
        }
    }
    if (test_register_bits(0x3DE, 0x11, 0xFF)) {
        uint8_t m = read_indexed(0x3DE, 0x0D);
        int mem = 256;
        if (m & 0xC0) mem = 512;
        // Checked after the C0h test so that it overrides it: 80h gives 512 KB, 40h and C0h give
        // 1024.
        if (m & 0x40) mem = 1024;
        return done("oak", R_OAK, 64, mem);
    }
    d.result = 0;
    return d;
}

struct Expect {
    const char* adapter;   // VUEPAK_ADAPTER form
    uint32_t kb;           // 0: default
    int result;
    std::vector<std::string> flags;
    int memory;
};

Config make_config(const char* adapter, uint32_t kb) {
    Config c;
    std::string name = adapter;
    if (name.compare(0, 7, "everex+") == 0) {
        c.everex_bios = true;
        name = name.substr(7);
    }
    c.kind = pcvideo::kind_from_name(name.c_str());
    c.video_kb = kb;
    return c;
}

void check(const Config& c, int result, std::vector<std::string> flags, int memory,
           const std::string& what) {
    pcvideo::reset(c);
    // Text screen content survives the probes.
    mem_write(0xB800, 0, 'A');
    mem_write(0xB800, 1, 0x1E);
    Detection d = detect();
    EXPECT_EQ(d.result, result) << what;
    EXPECT_EQ(d.flags, std::set<std::string>(flags.begin(), flags.end())) << what;
    EXPECT_EQ(d.memory, memory) << what;
    EXPECT_EQ(mem_read(0xB800, 0), 'A') << what;
    EXPECT_EQ(pcvideo::screen().mode, 3) << what;
}

TEST(PcVideoAdapters, EachKindAnswersOnlyItsOwnProbe) {
    const Expect cases[] = {
        {"vgaonly", 0, 0, {}, 256},
        {"svga_s3", 0, 1, {"vesa"}, 2048},
        {"vesa_oldvbe", 0, 1, {"vesa"}, 2048},
        {"vesa", 0, 1, {"vesa"}, 1024},
        {"svga_et4000", 0, 1, {"tseng", "et4000"}, 1024},
        {"svga_et3000", 0, 1, {"tseng"}, 512},
        {"svga_paradise", 0, 1, {"paradise"}, 512},
        {"ati", 0, 1, {"ati"}, 1024},
        {"everex", 0, 0, {"everex"}, 512},
        {"compaq", 0, 1, {"compaq"}, 512},
        {"ncr", 0, 1, {"ncr"}, 512},
        {"trident", 0, 1, {"trident", "trident_8900"}, 1024},
        {"video7", 0, 1, {"video7"}, 1024},
        {"genoa", 0, 1, {"genoa"}, 512},
        {"cirrus_key", 0, 1, {"cirrus_key"}, 256},
        {"chips", 0, 1, {"chips"}, 512},
        {"ahead_a", 0, 1, {"ahead_a"}, 512},
        {"ahead_b", 0, 1, {"ahead_b"}, 512},
        {"cirrus", 0, 1, {"cirrus_unlock"}, 1024},
        {"oak", 0, 1, {"oak"}, 1024},
        {"ega", 0, 0, {}, 256},
        {"everex+trident", 0, 1, {"everex", "trident", "trident_8900"}, 1024},
        {"everex+svga_et4000", 0, 1, {"everex", "tseng", "et4000"}, 1024},
    };
    for (const Expect& e : cases) check(make_config(e.adapter, e.kb), e.result, e.flags, e.memory, e.adapter);
}

TEST(PcVideoAdapters, MemoryVariants) {
    struct V { const char* adapter; uint32_t kb; std::vector<std::string> flags; int memory; };
    const V cases[] = {
        {"svga_s3", 1024, {"vesa"}, 1024},
        {"svga_et4000", 512, {"tseng", "et4000"}, 512},
        {"svga_et4000", 256, {"tseng", "et4000"}, 256},
        {"svga_paradise", 256, {"paradise"}, 256},
        {"svga_paradise", 1024, {"paradise"}, 512},
        {"trident", 256, {"trident", "trident_8900"}, 256},
        {"trident", 512, {"trident", "trident_8900"}, 512},
        {"video7", 256, {"video7"}, 256},
        {"video7", 512, {"video7"}, 512},
        {"chips", 256, {"chips"}, 256},
        {"cirrus", 256, {"cirrus_unlock"}, 256},
        {"cirrus", 512, {"cirrus_unlock"}, 512},
        {"cirrus", 2048, {"cirrus_unlock"}, 2048},
        {"oak", 256, {"oak"}, 256},
        {"oak", 512, {"oak"}, 512},
        {"ati", 256, {"ati"}, 256},
        {"ati", 512, {"ati"}, 512},
    };
    for (const V& v : cases)
        check(make_config(v.adapter, v.kb), 1, v.flags, v.memory,
              std::string(v.adapter) + " " + std::to_string(v.kb));
    // Everex alone with 256 KB.
    check(make_config("everex", 256), 0, {"everex"}, 256, "everex 256");

    Config c = make_config("trident", 1024);
    c.trident_version = 2;
    check(c, 1, {"trident"}, 512, "trident version 2");
    c = make_config("svga_et4000", 1024);
    c.et4000_crtc37 = 0x07;   // bit 3 clear
    check(c, 1, {"tseng", "et4000"}, 256, "et4000 37h bit 3 clear");
    for (int rev : {0x31, 0x33, 0x34}) {
        c = make_config("ati", 1024);
        c.ati_rom_revision = rev;
        check(c, 1, {"ati"}, rev >= 0x34 ? 1024 : 512, "ati revision " + std::to_string(rev));
    }
}

TEST(PcVideoAdapters, AccidentalMatchesOfTheNotes) {
    // ATI's ROM bytes: S3 has "3 " at C000:0040.
    pcvideo::reset(make_config("svga_s3", 0));
    EXPECT_EQ(mem_read(0xC000, 0x40), '3');
    EXPECT_EQ(mem_read(0xC000, 0x41), ' ');
    // Genoa's tests one at a time: CRTC 2Eh reads 11h on S3; SEQ 06h bits
    // 0-5 read and write on both Tseng types.
    EXPECT_EQ(read_indexed(0x3D4, 0x2E), 0x11);
    EXPECT_FALSE(test_register_bits(0x3D4, 0x2E, 0x03));
    for (const char* t : {"svga_et4000", "svga_et3000"}) {
        pcvideo::reset(make_config(t, 0));
        EXPECT_TRUE(test_register_bits(0x3C4, 0x06, 0x3F)) << t;
        EXPECT_FALSE(test_register_bits(0x3D4, 0x2E, 0x03)) << t;
    }
    // Ahead's test passes on Paradise, which is probed first.
    pcvideo::reset(make_config("svga_paradise", 0));
    write_indexed(0x3CE, 0x0F, 0x20);
    EXPECT_EQ(port_in(0x3CF), 0x20);
    // Paradise: graphics 09h-0Eh locked until 0Fh low bits are 5.
    write_indexed(0x3CE, 0x09, 0x12);
    EXPECT_EQ(read_indexed(0x3CE, 0x09), 0);
    write_indexed(0x3CE, 0x0F, 0x05);
    write_indexed(0x3CE, 0x09, 0x12);
    EXPECT_EQ(read_indexed(0x3CE, 0x09), 0x12);
    EXPECT_EQ(read_indexed(0x3CE, 0x0B), 0x80);
    // Port tests that accept FFh match everywhere: unassigned ports read FFh.
    for (const char* k : {"vgaonly", "svga_s3", "svga_paradise", "svga_et3000"}) {
        pcvideo::reset(make_config(k, 0));
        EXPECT_EQ(port_in(0x3DE), 0xFF) << k;
        EXPECT_EQ(port_in(0x3DF), 0xFF) << k;
        EXPECT_FALSE(test_register_bits(0x3DE, 0x11, 0xFF)) << k;
    }
    pcvideo::reset(make_config("svga_s3", 0));
    EXPECT_EQ(port_in(0x3CD), 0xFF);
    // ET4000: 3CDh keeps 8 bits, 37h after a mode set, key ports undecoded.
    pcvideo::reset(make_config("svga_et4000", 0));
    EXPECT_EQ(read_indexed(0x3D4, 0x37), 0x0F);
    EXPECT_EQ(read_indexed(0x3D4, 0x25), 0x00);
    port_out(0x3CD, 0xA5);
    EXPECT_EQ(port_in(0x3CD), 0xA5);
    EXPECT_EQ(port_in(0x3BF), 0xFF);
    EXPECT_EQ(port_in(0x3D8), 0xFF);
    // ET3000: 3CDh bit 7 reads 0; a mode set writes 40h; CRTC 33h reads 0.
    pcvideo::reset(make_config("svga_et3000", 0));
    port_out(0x3CD, 0xFF);
    EXPECT_EQ(port_in(0x3CD), 0x7F);
    call(0x0003);
    EXPECT_EQ(port_in(0x3CD), 0x40);
    write_indexed(0x3D4, 0x33, 0x0F);
    EXPECT_EQ(read_indexed(0x3D4, 0x33), 0);
    write_indexed(0x3D4, 0x24, 0x5A);
    EXPECT_EQ(read_indexed(0x3D4, 0x24), 0x5A);
    // ET3000 has no mode 38h.
    call(0x0038);
    EXPECT_EQ(pcvideo::screen().mode, 3);
}

// The gran field is what detect() must report, and it also scales the bank numbers while drawing.
struct ModeCall {
    const char* adapter;
    Routine routine;
    int gran;
    uint16_t ax, bx;   // the BIOS call of the mode table for index 2
};

TEST(PcVideoAdapters, PictureDrawnThroughEachBankRoutineLandsInPlace) {
    const ModeCall cases[] = {
        {"svga_s3", R_VESA, 64, 0x4F02, 0x101},
        {"vesa", R_VESA, 64, 0x4F02, 0x101},
        {"compaq", R_COMPAQ, 4, 0x002E, 0},
        {"genoa", R_GENOA, 64, 0x005C, 0},
        {"ncr", R_NCR, 16, 0x005F, 0},
        {"oak", R_OAK, 64, 0x0053, 0},
        {"ahead_a", R_AHEAD_A, 64, 0x0061, 0},
        {"ahead_b", R_AHEAD_B, 64, 0x0061, 0},
        {"everex+trident", R_TRIDENT, 64, 0x0070, 0x30},
        {"ati", R_ATI, 64, 0x0062, 0},
        {"trident", R_TRIDENT, 64, 0x005D, 0},
        {"video7", R_VIDEO7, 64, 0x6F05, 0x67},
        {"chips", R_CHIPS, 16, 0x0079, 0},
        {"svga_paradise", R_PARADISE, 4, 0x005F, 0},
        {"svga_et4000", R_ET4000, 64, 0x002E, 0},
        {"svga_et3000", R_ET3000, 64, 0x002E, 0},
        {"cirrus", R_CIRRUS, 4, 0x005F, 0},
    };
    for (const ModeCall& mc : cases) {
        SCOPED_TRACE(mc.adapter);
        for (int vesa_gran : {64, 4}) {
            if (mc.routine != R_VESA && vesa_gran != 64) continue;
            Config c = make_config(mc.adapter, 0);
            c.vesa_granularity_kb = (uint16_t)vesa_gran;
            pcvideo::reset(c);
            Detection d = detect();
            EXPECT_EQ(d.routine, mc.routine);
            EXPECT_EQ(d.gran, mc.gran);
            g_vesa_gran = 0;
            if (mc.routine == R_VESA) {
                uint8_t info[256];
                call(0x4F01, 0, mc.bx, 0, info);
                g_vesa_gran = info[4] | (info[5] << 8);
                EXPECT_EQ(g_vesa_gran, vesa_gran);
            }
            call(mc.ax, mc.bx);
            pcvideo::Screen s = pcvideo::screen();
            EXPECT_TRUE(s.graphics);
            EXPECT_EQ(s.width, 640);
            EXPECT_EQ(s.height, 480);
            EXPECT_EQ(mem_read(0x0040, 0x84), 0x1D);
            EXPECT_EQ(mem_read(0x0040, 0x85), 0x10);
            // Draw rows as put_pixel_run does: split at window ends.
            std::vector<uint8_t> row(640);
            for (uint32_t y = 0; y < 480; y++) {
                for (uint32_t x = 0; x < 640; x++) row[x] = (uint8_t)(x * 3 + y * 5 + (x >> 8));
                uint32_t a = y * 640;
                uint32_t done = 0;
                while (done < 640) {
                    uint32_t addr = a + done;
                    uint32_t o = addr & 0xFFFF;
                    uint32_t n = 640 - done;
                    if (n > 0x10000 - o) n = 0x10000 - o;
                    bank(mc.routine, (int16_t)((addr >> 16) * (64 / mc.gran)));
                    window_copy((uint16_t)o, &row[done], (uint16_t)n);
                    done += n;
                }
            }
            const uint8_t* vram = pcvideo::video_memory();
            int bad = 0;
            for (uint32_t y = 0; y < 480 && bad < 3; y++)
                for (uint32_t x = 0; x < 640; x++)
                    if (vram[y * 640 + x] != (uint8_t)(x * 3 + y * 5 + (x >> 8))) {
                        ADD_FAILURE() << "pixel " << x << "," << y;
                        bad++;
                        break;
                    }
            // Reads come through the same window.
            bank(mc.routine, (int16_t)(4 * (64 / mc.gran)));
            EXPECT_EQ(mem_read(0xA000, 0x1234), vram[0x40000 + 0x1234]);
        }
    }
}

TEST(PcVideoAdapters, AdapterModesSetTheBiosDataOfTheNotes) {
    struct M { const char* adapter; uint16_t ax, bx; uint8_t rows; int w, h; };
    const M cases[] = {
        {"svga_et4000", 0x002D, 0, 0x14, 640, 350}, {"svga_et4000", 0x002E, 0, 0x1D, 640, 480},
        {"svga_et4000", 0x0030, 0, 0x24, 800, 600}, {"svga_et4000", 0x0038, 0, 0x2F, 1024, 768},
        {"svga_et3000", 0x0030, 0, 0x24, 800, 600}, {"svga_paradise", 0x005E, 0, 0x18, 640, 400},
        {"svga_paradise", 0x005F, 0, 0x1D, 640, 480}, {"vgaonly", 0x0013, 0, 0x18, 320, 200},
        {"trident", 0x0062, 0, 0x2F, 1024, 768}, {"video7", 0x6F05, 0x6A, 0x2F, 1024, 768},
        {"everex", 0x0070, 0x14, 0x18, 640, 400}, {"oak", 0x0054, 0, 0x24, 800, 600},
    };
    for (const M& m : cases) {
        pcvideo::reset(make_config(m.adapter, 0));
        call(m.ax, m.bx);
        pcvideo::Screen s = pcvideo::screen();
        EXPECT_EQ(s.width, m.w) << m.adapter << " " << std::hex << m.ax;
        EXPECT_EQ(s.height, m.h) << m.adapter << " " << std::hex << m.ax;
        EXPECT_EQ(mem_read(0x0040, 0x84), m.rows) << m.adapter << " " << std::hex << m.ax;
        EXPECT_EQ(mem_read(0x0040, 0x85), m.h == 200 ? 8 : 16);
    }
}

TEST(PcVideoAdapters, KindNames) {
    for (int k = 0; k < pcvideo::KIND_COUNT; k++)
        EXPECT_EQ(pcvideo::kind_from_name(pcvideo::kind_name(k)), k);
    EXPECT_EQ(pcvideo::kind_from_name("nonsense"), -1);
}

}  // namespace
