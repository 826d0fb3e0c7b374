// Adapter recognition: the kind, routine, window step and memory found for
// every adapter kind, and a banked 640 x 480 (or 640 x 400) drawing that
// must land pixel-exact in video memory through the routine chosen.
#include <string.h>

#include <gtest/gtest.h>

#include "svga_test_helpers.h"

using namespace svgatest;
using pcvideo::Config;

namespace {

// The adapter found, in the names of its flags: the kind's own, then the
// attributes, in one fixed order.
struct FlagName {
    // The word flags_set() prints for this row. The expected strings in KindCase are built from
    // these words, so renaming one means changing both places.
    const char* name;
    // The table fills this plain function pointer with lambdas, which is possible only because
    // they capture nothing.
    bool (*set)(const VideoState& s);
};

// Row order is output order: an Everex board on a Trident chip must read "everex trident
// trident_8900". Most rows compare the single adapter value, while everex and trident_8900 are
// fields of their own, so they can appear beside a kind.
const FlagName kFlags[] = {
    {"vesa", [](const VideoState& s) { return s.adapter == ADAPTER_VESA; }},
    {"ati", [](const VideoState& s) { return s.adapter == ADAPTER_ATI; }},
    {"everex", [](const VideoState& s) { return s.everex != 0; }},
    {"compaq", [](const VideoState& s) { return s.adapter == ADAPTER_COMPAQ; }},
    {"ncr", [](const VideoState& s) { return s.adapter == ADAPTER_NCR; }},
    {"trident", [](const VideoState& s) { return s.adapter == ADAPTER_TRIDENT; }},
    {"trident_8900", [](const VideoState& s) { return s.trident_8900 != 0; }},
    {"video7", [](const VideoState& s) { return s.adapter == ADAPTER_VIDEO7; }},
    {"genoa", [](const VideoState& s) { return s.adapter == ADAPTER_GENOA; }},
    {"cirrus_key", [](const VideoState& s) { return s.adapter == ADAPTER_CIRRUS_KEY; }},
    {"paradise", [](const VideoState& s) { return s.adapter == ADAPTER_PARADISE; }},
    {"chips", [](const VideoState& s) { return s.adapter == ADAPTER_CHIPS; }},
    {"tseng", [](const VideoState& s) {
         // Either Tseng value counts here, and the next row adds the narrower name. An ET4000
         // therefore reads "tseng et4000", an ET3000 just "tseng".
         return s.adapter == ADAPTER_TSENG || s.adapter == ADAPTER_ET4000;
     }},
    {"et4000", [](const VideoState& s) { return s.adapter == ADAPTER_ET4000; }},
    {"ahead_a", [](const VideoState& s) { return s.adapter == ADAPTER_AHEAD_A; }},
    {"ahead_b", [](const VideoState& s) { return s.adapter == ADAPTER_AHEAD_B; }},
    {"cirrus_unlock", [](const VideoState& s) { return s.adapter == ADAPTER_CIRRUS_UNLOCK; }},
    {"oak", [](const VideoState& s) { return s.adapter == ADAPTER_OAK; }},
};

// The names of the flags that are set.
std::string flags_set() {
    std::string names;
    for (const FlagName& f : kFlags) {
        if (f.set(video_state)) {
            // The blank goes in front of the second and later names, so there is none at either
            // end. With no flag set the result is an empty string, which the plain VGA row
            // expects.
            names += std::string(names.empty() ? "" : " ") + f.name;
        }
    }
    return names;
}

struct KindCase {
    const char* label;
    Config config;
    // What detect_chipset() returns. 0 does not mean that nothing was recorded: the two "Everex
    // alone" rows return 0 and still expect the everex flag and bank_everex.
    int16_t result;
    const char* flags;
    BankRoutine routine;
    // Compared straight after detection, before a mode is set. That is why the VESA rows with 4 KB
    // and 16 KB windows still expect 64 here.
    int16_t granularity_kb;
    // The size detection reports, which may be less than the board was given: "ATI rev 33h 1024"
    // is configured with 1024 KB and expects 512.
    int16_t memory_kb;
    int16_t index_for_2;     // what init_display_mode(2) gives
};

// A kb of 0 names no size, and the row then expects whatever that kind of board comes with, such
// as 2048 KB for the S3.
Config kind(int k, uint32_t kb = 0) {
    Config c;
    c.kind = k;
    c.video_kb = kb;
    return c;
}

Config with_trident_version(int version, uint32_t kb) {
    Config c = kind(pcvideo::KIND_TRIDENT, kb);
    c.trident_version = version;
    return c;
}

Config with_ati_revision(int revision, uint32_t kb) {
    Config c = kind(pcvideo::KIND_ATI, kb);
    c.ati_rom_revision = revision;
    return c;
}

Config with_crtc37(int value, uint32_t kb) {
    Config c = kind(pcvideo::KIND_SVGA_ET4000, kb);
    c.et4000_crtc37 = value;
    return c;
}

Config vesa_windows(uint16_t granularity_kb) {
    Config c = kind(pcvideo::KIND_VESA, 1024);
    c.vesa_granularity_kb = granularity_kb;
    return c;
}

// Adds an Everex BIOS to a board with another maker's chip. The chip must still be found, and its
// bank routine is the one expected, not bank_everex.
Config everex_on(int k, uint32_t kb) {
    Config c = kind(k, kb);
    c.everex_bios = true;
    return c;
}

TEST(SvgaDetect, EveryAdapterKindIsRecognisedAndDrawsExactly) {
    using namespace pcvideo;
    const KindCase cases[] = {
        {"plain VGA", kind(KIND_VGAONLY), 0, "", bank_none, 64, 256, 0},
        {"S3 + VESA", kind(KIND_SVGA_S3), 1, "vesa", bank_vesa, 64, 2048, 2},
        {"VESA 512", kind(KIND_VESA, 512), 1, "vesa", bank_vesa, 64, 512, 2},
        {"VESA 4096", kind(KIND_VESA, 4096), 1, "vesa", bank_vesa, 64, 4096, 2},
        {"VESA, 4 KB windows", vesa_windows(4), 1, "vesa", bank_vesa, 64, 1024, 2},
        {"VESA, 16 KB windows", vesa_windows(16), 1, "vesa", bank_vesa, 64, 1024, 2},
        {"ATI 256", kind(KIND_ATI, 256), 1, "ati", bank_ati, 64, 256, 1},
        {"ATI 512", kind(KIND_ATI, 512), 1, "ati", bank_ati, 64, 512, 2},
        {"ATI 1024", kind(KIND_ATI, 1024), 1, "ati", bank_ati, 64, 1024, 2},
        {"ATI 18800 512", with_ati_revision(0x32, 512), 1, "ati", bank_ati, 64, 512, 2},
        {"ATI rev 33h 1024", with_ati_revision(0x33, 1024), 1, "ati", bank_ati, 64, 512, 2},
        {"Everex alone 256", kind(KIND_EVEREX, 256), 0, "everex", bank_everex, 64, 256, 0},
        {"Everex alone 512", kind(KIND_EVEREX, 512), 0, "everex", bank_everex, 64, 512, 0},
        {"Compaq", kind(KIND_COMPAQ), 1, "compaq", bank_compaq, 4, 512, 2},
        {"NCR", kind(KIND_NCR), 1, "ncr", bank_ncr, 16, 512, 2},
        {"Trident 8900 256", with_trident_version(3, 256), 1, "trident trident_8900",
         bank_trident, 64, 256, 1},
        {"Trident 8900 512", with_trident_version(4, 512), 1, "trident trident_8900",
         bank_trident, 64, 512, 2},
        {"Trident 8900 1024", with_trident_version(6, 1024), 1, "trident trident_8900",
         bank_trident, 64, 1024, 2},
        {"Trident 8800", with_trident_version(2, 512), 1, "trident", bank_trident, 64, 512, 2},
        {"Video7 256", kind(KIND_VIDEO7, 256), 1, "video7", bank_video7, 64, 256, 1},
        {"Video7 512", kind(KIND_VIDEO7, 512), 1, "video7", bank_video7, 64, 512, 2},
        {"Video7 1024", kind(KIND_VIDEO7, 1024), 1, "video7", bank_video7, 64, 1024, 2},
        {"Genoa", kind(KIND_GENOA), 1, "genoa", bank_genoa, 64, 512, 2},
        {"Cirrus key", kind(KIND_CIRRUS_KEY), 1, "cirrus_key", bank_none, 64, 256, 0},
        {"Paradise 256", kind(KIND_SVGA_PARADISE, 256), 1, "paradise", bank_paradise, 4, 256, 1},
        {"Paradise 512", kind(KIND_SVGA_PARADISE, 512), 1, "paradise", bank_paradise, 4, 512, 2},
        {"Chips 256", kind(KIND_CHIPS, 256), 1, "chips", bank_chips, 16, 256, 1},
        {"Chips 512", kind(KIND_CHIPS, 512), 1, "chips", bank_chips, 16, 512, 2},
        {"ET3000", kind(KIND_SVGA_ET3000), 1, "tseng", bank_et3000, 64, 512, 2},
        {"ET4000 256", kind(KIND_SVGA_ET4000, 256), 1, "tseng et4000", bank_et4000, 64, 256, 1},
        {"ET4000 512", kind(KIND_SVGA_ET4000, 512), 1, "tseng et4000", bank_et4000, 64, 512, 2},
        {"ET4000 1024", kind(KIND_SVGA_ET4000, 1024), 1, "tseng et4000", bank_et4000, 64, 1024, 2},
        {"ET4000 CRTC 37h bit 3 clear", with_crtc37(0x03, 1024), 1, "tseng et4000",
         bank_et4000, 64, 256, 1},
        {"Ahead A", kind(KIND_AHEAD_A), 1, "ahead_a", bank_ahead_a, 64, 512, 2},
        {"Ahead B", kind(KIND_AHEAD_B), 1, "ahead_b", bank_ahead_b, 64, 512, 2},
        {"Cirrus 256", kind(KIND_CIRRUS, 256), 1, "cirrus_unlock", bank_cirrus, 4, 256, 0},
        {"Cirrus 512", kind(KIND_CIRRUS, 512), 1, "cirrus_unlock", bank_cirrus, 4, 512, 0},
        {"Cirrus 1024", kind(KIND_CIRRUS, 1024), 1, "cirrus_unlock", bank_cirrus, 4, 1024, 0},
        {"Cirrus 2048", kind(KIND_CIRRUS, 2048), 1, "cirrus_unlock", bank_cirrus, 4, 2048, 0},
        // Oak's index-1 mode is 640 x 480, more than 256 KB hold.
        {"Oak 256", kind(KIND_OAK, 256), 1, "oak", bank_oak, 64, 256, 0},
        {"Oak 512", kind(KIND_OAK, 512), 1, "oak", bank_oak, 64, 512, 2},
        {"Oak 1024", kind(KIND_OAK, 1024), 1, "oak", bank_oak, 64, 1024, 2},
        {"Everex on Trident", everex_on(KIND_TRIDENT, 1024), 1, "everex trident trident_8900",
         bank_trident, 64, 1024, 2},
        // No bank routine: only the first window can be drawn, so mode 13h
        // although the Everex row has modes.
        {"Everex on Cirrus key", everex_on(KIND_CIRRUS_KEY, 256), 1, "everex cirrus_key",
         bank_none, 64, 256, 0},
        {"Everex on Cirrus 1024", everex_on(KIND_CIRRUS, 1024), 1, "everex cirrus_unlock",
         bank_cirrus, 4, 1024, 2},
        {"Everex on ET4000", everex_on(KIND_SVGA_ET4000, 512), 1, "everex tseng et4000",
         bank_et4000, 64, 512, 2},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.label);
        start(c.config);
        EXPECT_EQ(detect_chipset(), c.result);
        EXPECT_EQ(flags_set(), c.flags);
        EXPECT_TRUE(video_state.bank_routine == c.routine);
        EXPECT_EQ(video_state.granularity_kb, c.granularity_kb);
        EXPECT_EQ(get_video_memory_kb(), c.memory_kb);

        ASSERT_EQ(init_display_mode(2), c.index_for_2);
        draw_pattern();
        std::string where;
        EXPECT_EQ(pattern_errors(&where), 0u) << where;
    }
}

// The probes' BIOS calls come in their fixed order, once.
TEST(SvgaDetect, PlainVgaRunsEveryProbeInOrder) {
    start(pcvideo::KIND_VGAONLY);
    pcvideo::clear_log();
    EXPECT_EQ(detect_chipset(), 0);
    std::string calls;
    for (const pcvideo::LogEntry& e : pcvideo::access_log()) {
        if (e.kind == pcvideo::LOG_BIOS) {
            calls += hex(e.ax, 4) + " ";
        }
    }
    EXPECT_EQ(calls, "4F00 7000 BF03 6F00 5F00 ");
    EXPECT_EQ(video_state.bank_routine, bank_none);
}

TEST(SvgaDetect, VesaIsTestedFirstAndEndsTheSearch) {
    const int kinds[] = {pcvideo::KIND_SVGA_S3, pcvideo::KIND_VESA_OLDVBE,
                         pcvideo::KIND_VESA};
    for (int k : kinds) {
        SCOPED_TRACE(pcvideo::kind_name(k));
        start(k);
        pcvideo::clear_log();
        EXPECT_EQ(detect_chipset(), 1);
        std::vector<std::string> log = register_log();
        ASSERT_EQ(log.size(), 1u) << joined(log);
        EXPECT_EQ(log[0].substr(0, 8), "int 4F00");
        EXPECT_EQ(flags_set(), "vesa");
    }
}

TEST(SvgaDetect, SecondCallTouchesNoRegister) {
    const int kinds[] = {pcvideo::KIND_VGAONLY, pcvideo::KIND_EVEREX,
                         pcvideo::KIND_SVGA_PARADISE, pcvideo::KIND_CIRRUS};
    for (int k : kinds) {
        SCOPED_TRACE(pcvideo::kind_name(k));
        start(k);
        int16_t first = detect_chipset();
        std::string flags = flags_set();
        BankRoutine routine = video_state.bank_routine;
        int16_t memory = video_state.video_memory_kb;
        pcvideo::clear_log();
        EXPECT_EQ(detect_chipset(), first);
        EXPECT_EQ(pcvideo::access_log().size(), 0u);
        EXPECT_EQ(flags_set(), flags);
        EXPECT_TRUE(video_state.bank_routine == routine);
        EXPECT_EQ(video_state.video_memory_kb, memory);
        // A mode set after detection does not probe again either: the
        // set, its read-back and the VGA check are all the BIOS sees.
        ASSERT_GE(init_display_mode(0), 0);
        for (const pcvideo::LogEntry& e : pcvideo::access_log()) {
            if (e.kind == pcvideo::LOG_BIOS) {
                EXPECT_TRUE(e.ax == 0x0013 || e.ax == 0x0F00 || e.ax == 0x1A00) << hex(e.ax, 4);
            }
        }
    }
}

TEST(SvgaDetect, AtiMemoryReadsRunWithInterruptsOff) {
    start(pcvideo::KIND_ATI, 1024);
    pcvideo::clear_log();
    ASSERT_EQ(detect_chipset(), 1);
    EXPECT_EQ(video_state.ati_ext_port, 0x1CE);
    std::string log = joined(register_log(true));
    EXPECT_NE(log.find("cli\n1CE[B0]?\nsti\n"), std::string::npos) << log;
}

TEST(SvgaDetect, RegisterTestPutsTheOldValueBack) {
    start(pcvideo::KIND_VGAONLY);
    // A writable register: the test holds and the value comes back.
    port_out(0x3C4, 0x02);
    port_out(0x3C5, 0x0A);
    EXPECT_TRUE(test_register_bits(0x3C4, 0x02, 0x0F));
    EXPECT_EQ(pcvideo::seq_reg(0x02), 0x0A);

    // An index the VGA does not decode reads 0: the first read-back fails
    // and the kept value is still written back before returning.
    pcvideo::clear_log();
    EXPECT_FALSE(test_register_bits(0x3C4, 0x10, 0xFF));
    EXPECT_EQ(joined(register_log()), "3C4[10]?\n3C4[10]=FF\n3C4[10]?\n3C4[10]=00\n");
}

TEST(SvgaDetect, PortTestPutsTheOldValueBackAfterAFailedReadBack) {
    start(pcvideo::KIND_SVGA_ET3000);
    ASSERT_EQ(init_display_mode(0), 0);   // the mode set leaves 40h in 3CDh
    port_out(0x3CD, 0x40);
    // Bit 7 of the ET3000's segment register always reads 0.
    EXPECT_FALSE(test_port_bits(0x3CD, 0xFF));
    EXPECT_EQ(port_in(0x3CD), 0x40);
    EXPECT_TRUE(test_port_bits(0x3CD, 0x3F));
    EXPECT_EQ(port_in(0x3CD), 0x40);
    // An unassigned port reads FFh: set bits seem to stick, clearing fails.
    start(pcvideo::KIND_VGAONLY);
    EXPECT_FALSE(test_port_bits(0x3CD, 0xFF));
}

TEST(SvgaDetect, WindowTestNeedsTwoSeparatePositions) {
    start(pcvideo::KIND_SVGA_PARADISE);
    port_out(0x3CE, 0x0F);
    port_out(0x3CF, 0x05);
    uint8_t text = pcvideo::video_memory()[0];
    EXPECT_TRUE(test_bank_switching(bank_paradise));
    EXPECT_EQ(pcvideo::video_memory()[0], text);
    EXPECT_EQ(pcvideo::window_write_base(), 0u);
    EXPECT_FALSE(test_bank_switching(bank_none));
    EXPECT_FALSE(test_bank_switching(bank_et4000));   // not this chip's registers
}

TEST(SvgaDetect, CirrusKeyProbeRestoresTheStartAddress) {
    start(pcvideo::KIND_CIRRUS_KEY);
    port_out(0x3D4, 0x0C);
    port_out(0x3D5, 0x12);
    EXPECT_TRUE(probe_cirrus_key());
    EXPECT_EQ(pcvideo::crtc_reg(0x0C), 0x12);
    start(pcvideo::KIND_VGAONLY);
    EXPECT_FALSE(probe_cirrus_key());
}

}  // namespace
