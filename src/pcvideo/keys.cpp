// The PC video model's keyboard: the chain of key sources and its one
// queue, the key script, the observer, and the text screen clear.
#include "pcvideo/machine.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace pcvideo {

namespace {

// The key script: its keys were put in the queue by parse_keys().
class ScriptKeys : public KeySource {
public:
    // The script counts as active even after its queue has run dry, so an exhausted script ends
    // the run instead of handing over to the slot behind it.
    bool active() override { return detail::machine().cfg.use_script; }
    int16_t waiting() override {
        // The flush comes before the queue check because no_more_keys() ends the process and
        // nothing after it would run.
        if (detail::g_observer) detail::g_observer->flush();
        if (keys_queued() == 0) no_more_keys();
        return 1;
    }
    int16_t read() override {
        if (detail::g_observer) detail::g_observer->flush();
        if (keys_queued() == 0) no_more_keys();
        return pop_key();
    }
};

ScriptKeys g_script;
// The order is the priority: current_source() returns the first active entry and skips null ones.
// The index is the KeySlot given to set_key_source().
KeySource* g_sources[KEY_SLOTS] = {nullptr, nullptr, &g_script, nullptr};

KeySource* current_source() {
    for (KeySource* source : g_sources)
        if (source && source->active()) return source;
    return nullptr;
}

}  // namespace

namespace detail {
ScreenObserver* g_observer = nullptr;
}  // namespace detail

void set_observer(ScreenObserver* observer) { detail::g_observer = observer; }

void set_key_source(KeySlot slot, KeySource* source) { g_sources[slot] = source; }

void push_key(int16_t key) { detail::machine().keys.push_back(key); }

size_t keys_queued() {
    detail::Machine& m = detail::machine();
    // Keys already read stay in the vector until the last one is popped, so 5 stored keys with 2
    // read leave 3.
    return m.keys.size() - m.key_pos;
}

int16_t pop_key() {
    detail::Machine& m = detail::machine();
    // The index is not checked here, so the caller must first see that keys_queued() is above 0.
    int16_t key = m.keys[m.key_pos++];
    if (m.key_pos == m.keys.size()) {
        m.keys.clear();
        m.key_pos = 0;
    }
    return key;
}

// Does not return. exit() still runs the atexit handlers, so a registered write_log_file() gets to
// write the access log.
void no_more_keys() {
    fflush(stdout);
    fprintf(stderr, "vuepak: no more scripted keys\n");
    exit(3);
}

// Replaces whatever is queued, keys from push_key() included.
void set_keys(const char* script) {
    detail::Machine& m = detail::machine();
    m.cfg.use_script = true;
    detail::parse_keys(m, script);
}

size_t keys_left() { return keys_queued(); }

namespace detail {

void notify_mode_set() {
    if (g_observer) g_observer->mode_set();
}

void parse_keys(Machine& m, const char* script) {
    m.keys.clear();
    m.key_pos = 0;
    const char* p = script;
    while (*p) {
        while (*p == ' ' || *p == ',' || *p == ':' || *p == '\t') p++;
        if (!*p) break;
        char* end = nullptr;
        // Base 0 takes decimal, 0x hexadecimal and leading-zero octal: "27,0x1C0D 010" gives 27,
        // 0x1C0D and 8. An unknown character is dropped alone, so "F5" gives 5.
        long v = strtol(p, &end, 0);
        if (end == p) {  // not a number: skip the character
            p++;
            continue;
        }
        m.keys.push_back((int16_t)v);
        p = end;
    }
}

}  // namespace detail
}  // namespace pcvideo

// ---- platform.h -------------------------------------------------------------

using namespace pcvideo;
using namespace pcvideo::detail;

int16_t key_waiting() {
    KeySource* source = current_source();
    if (!source) no_more_keys();
    return source->waiting();
}

int16_t key_read() {
    Machine& m = machine();
    // The picture is captured when the program asks for a key, while it is still on screen.
    // key_waiting() does not capture, so polling adds no pictures.
    if (!m.cfg.capture_dir.empty() && m.mode.graphics) capture_to_dir(m);
    KeySource* source = current_source();
    if (!source) no_more_keys();
    return source->read();
}

void picture_shown(const char* name, int16_t width, int16_t height) {
    char stored[71];
    // At most 70 characters and the terminator fit the buffer; a null name becomes an empty one.
    snprintf(stored, sizeof stored, "%.70s", name ? name : "");
    if (g_observer) g_observer->picture_shown(stored, width, height);
}

void clear_text_screen() {
    Machine& m = machine();
    if (!m.mode.graphics) {
        uint32_t cells = (uint32_t)m.mode.width * m.mode.height;
        // 80 by 25 gives 2000 cells of two bytes, a blank and attribute 7. The second condition
        // stops the loop at the end of video memory.
        for (uint32_t i = 0; i < cells && 2 * i + 1 < m.vram_size(); i++) {
            m.vram[2 * i] = 0x20;
            m.vram[2 * i + 1] = 0x07;
        }
    }
    // The cursor positions of the eight display pages, one word each from 0x50 to 0x5F, go home in
    // graphics modes too.
    for (int p = 0; p < 8; p++) write_bda16(m, (uint16_t)(0x50 + p * 2), 0);
    // The escape sequence is sent to a terminal only, which keeps it out of redirected output.
    if (isatty(1)) {
        fputs("\033[2J\033[H", stdout);
        fflush(stdout);
    }
}
