// The host video model: the keyboard (a key script or the console) and the
// text screen clear.
#include "pcvideo/pcvideo.h"
#include "platform/linux/options.h"
#include "window/window.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace hostvideo {
namespace detail {

void parse_keys(Machine& m, const char* script) {
    m.keys.clear();
    m.key_pos = 0;
    const char* p = script;
    while (*p) {
        while (*p == ' ' || *p == ',' || *p == ':' || *p == '\t') p++;
        if (!*p) break;
        char* end = nullptr;
        long v = strtol(p, &end, 0);
        if (end == p) {   // not a number: skip the character
            p++;
            continue;
        }
        m.keys.push_back((int16_t)v);
        p = end;
    }
}

namespace {

[[noreturn]] void no_more_keys() {
    fflush(stdout);
    fprintf(stderr, "host: no more scripted keys\n");
    exit(3);
}

// ---- console ----------------------------------------------------------------

bool g_raw = false;
struct termios g_saved;
int16_t g_pending[8];
int g_pending_count = 0;

void restore_terminal() {
    if (g_raw) {
        tcsetattr(0, TCSANOW, &g_saved);
        g_raw = false;
    }
}

void enter_raw() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    if (!isatty(0)) return;
    if (tcgetattr(0, &g_saved) != 0) return;
    struct termios t = g_saved;
    t.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
    t.c_iflag &= (tcflag_t) ~(ICRNL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &t) == 0) {
        g_raw = true;
        atexit(restore_terminal);
    }
}

bool input_ready(int timeout_ms) {
    struct pollfd p = {0, POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0;
}

// One byte of input; -1 at end of input.
int read_byte() {
    unsigned char c;
    ssize_t n = read(0, &c, 1);
    return n == 1 ? c : -1;
}

void push(int16_t a) { if (g_pending_count < 8) g_pending[g_pending_count++] = a; }
void push2(int16_t scan) { push(0); push(scan); }

// Reads one keystroke from stdin into the pending queue; false at end.
bool read_keystroke() {
    int c = read_byte();
    if (c < 0) return false;
    if (c == '\n' || c == '\r') { push(13); return true; }
    if (c == 127) { push(8); return true; }
    if (c != 27) { push((int16_t)c); return true; }
    if (!input_ready(50)) { push(27); return true; }
    int c1 = read_byte();
    if (c1 != '[' && c1 != 'O') {
        push(27);
        if (c1 >= 0) push((int16_t)c1);
        return true;
    }
    char seq[8];
    int n = 0;
    int c2;
    while ((c2 = read_byte()) >= 0) {
        if (n < 7) seq[n++] = (char)c2;
        if ((c2 >= 'A' && c2 <= 'Z') || c2 == '~') break;
    }
    seq[n] = 0;
    static const struct { const char* s; int16_t scan; } map[] = {
        {"A", 72}, {"B", 80}, {"C", 77}, {"D", 75}, {"H", 71}, {"F", 79},
        {"P", 59}, {"Q", 60}, {"R", 61}, {"S", 62},
        {"1~", 71}, {"2~", 82}, {"3~", 83}, {"4~", 79}, {"5~", 73}, {"6~", 81},
        {"11~", 59}, {"12~", 60}, {"13~", 61}, {"14~", 62},
        {"15~", 63}, {"17~", 64}, {"18~", 65}, {"19~", 66}, {"20~", 67},
        {"21~", 68}, {"23~", 133}, {"24~", 134},
    };
    for (const auto& e : map)
        if (strcmp(seq, e.s) == 0) { push2(e.scan); return true; }
    push(27);   // unknown sequence: plain Esc
    return true;
}

int16_t pop_pending() {
    int16_t k = g_pending[0];
    for (int i = 1; i < g_pending_count; i++) g_pending[i - 1] = g_pending[i];
    g_pending_count--;
    return k;
}

}  // namespace

}  // namespace detail

void set_keys(const char* script) {
    detail::Machine& m = detail::machine();
    m.cfg.use_script = true;
    detail::parse_keys(m, script);
}

size_t keys_left() {
    detail::Machine& m = detail::machine();
    return m.keys.size() - m.key_pos;
}

}  // namespace hostvideo

using namespace hostvideo;
using namespace hostvideo::detail;

int16_t key_waiting() {
    if (hostopt::png_active()) return 1;
    Machine& m = machine();
    if (hostwindow::supplies_keys()) return hostwindow::key_waiting();
    if (m.cfg.use_script) {
        hostwindow::flush();
        if (m.key_pos >= m.keys.size()) no_more_keys();
        return 1;
    }
    enter_raw();
    if (g_pending_count > 0) return 1;
    if (!input_ready(0)) return 0;
    if (!read_keystroke()) no_more_keys();
    return g_pending_count > 0;
}

int16_t key_read() {
    Machine& m = machine();
    if (!m.cfg.capture_dir.empty() && m.mode.graphics) capture_to_dir(m);
    if (hostopt::png_active()) return hostopt::png_key();
    if (hostwindow::supplies_keys()) return hostwindow::key_read();
    if (m.cfg.use_script) {
        hostwindow::flush();
        if (m.key_pos >= m.keys.size()) no_more_keys();
        return m.keys[m.key_pos++];
    }
    enter_raw();
    while (g_pending_count == 0)
        if (!read_keystroke()) no_more_keys();
    return pop_pending();
}

void clear_text_screen() {
    Machine& m = machine();
    if (!m.mode.graphics) {
        uint32_t cells = (uint32_t)m.mode.width * m.mode.height;
        for (uint32_t i = 0; i < cells && 2 * i + 1 < m.vram_size(); i++) {
            m.vram[2 * i] = 0x20;
            m.vram[2 * i + 1] = 0x07;
        }
    }
    for (int p = 0; p < 8; p++) write_bda16(m, (uint16_t)(0x50 + p * 2), 0);
    if (isatty(1)) {
        fputs("\033[2J\033[H", stdout);
        fflush(stdout);
    }
}
