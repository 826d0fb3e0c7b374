// The host window (see window.h): the model's visible screen on the desktop
// through SDL2, and the keys typed into it.
#include "window/window.h"

#include <SDL.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/options.h"
#include "pcvideo/pcvideo.h"

namespace hostwindow {

bool g_open = false;

namespace {

using hostvideo::detail::Machine;
using hostvideo::detail::machine;

// Presents while a picture is drawn: often enough to watch it build up,
// seldom enough to cost the decoder little.
const uint32_t kPresentInterval = 40;   // ms
const uint32_t kCheckBytes = 4096;       // drawn between looks at the clock

bool g_tried = false;
SDL_Window* g_window = nullptr;
SDL_Surface* g_canvas = nullptr;   // 32-bit stand-in when the window's is not
bool g_shown = false;
int g_width = 0, g_height = 0;     // screen shown, model pixels
int g_factor = 1;
bool g_all_dirty = true;
uint32_t g_low = UINT32_MAX, g_high = 0;   // video memory written since the last present
uint32_t g_next_present = 0;
uint32_t g_unchecked = 0;                  // bytes drawn since the clock was read
char g_program[64] = "";           // who speaks on stderr
char g_shown_program[64] = "";     // whose pictures the title names
char g_picture[128] = "";

int16_t g_keys[32];
int g_key_count = 0;

uint32_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return (uint32_t)((uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u);
}

void base_name(const char* path, char (&out)[64]) {
    const char* base = strrchr(path, '/');
    snprintf(out, sizeof out, "%.63s", base && base[1] ? base + 1 : path);
}

// Our own file's name; and the name of the program whose pictures are
// shown, which under --show is the file shown, not this one.
void program_name() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        strcpy(g_program, "vuepak");
    } else {
        path[n] = 0;
        base_name(path, g_program);
    }
    const char* shown = hostopt::show_name();
    if (shown && *shown)
        base_name(shown, g_shown_program);
    else
        strcpy(g_shown_program, g_program);
}

void update_title() {
    if (!g_window) return;
    char title[256];
    if (g_picture[0])
        snprintf(title, sizeof title, "%s - %s", g_shown_program, g_picture);
    else
        snprintf(title, sizeof title, "%s", g_shown_program);
    SDL_SetWindowTitle(g_window, title);
}

void no_display(const char* why) {
    fflush(stdout);
    fprintf(stderr, "%s: no display (%s): the pictures are drawn off screen%s\n", g_program,
            why, machine().cfg.use_script || hostopt::png_active() ? "" : ", keys are read from the terminal");
}

bool open_window() {
    g_tried = true;
    program_name();
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        no_display("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return false;
    }
    // Ctrl+C in the terminal keeps ending the program as before.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The pixels go straight to the window system (shared memory on X11):
    // no 3D driver to load for a picture that is scaled here already.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only the desktops named: never take over the console's screen, and
    // no other library's complaint about a display that is not there.
    bool has_x11 = x11 && *x11, has_wayland = wayland && *wayland;
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (!driver || !*driver)
        SDL_SetHint(SDL_HINT_VIDEODRIVER,
                    has_x11 && has_wayland ? "x11,wayland" : has_x11 ? "x11" : "wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        char why[300];
        snprintf(why, sizeof why, "%s %.80s does not answer: %.150s",
                 has_x11 ? "DISPLAY" : "WAYLAND_DISPLAY", has_x11 ? x11 : wayland,
                 SDL_GetError());
        no_display(why);
        return false;
    }
    const char* current = SDL_GetCurrentVideoDriver();
    if (!current || strcmp(current, "offscreen") == 0 || strcmp(current, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        no_display("the video driver draws off screen");
        return false;
    }
    // The window itself is made at its first showing, when the screen's
    // size is known. It goes with the process: the server closes it.
    g_open = true;
    return true;
}

// Sizes the window for a w x h screen: the largest whole factor with which
// it fits the desktop, centred there. Makes the window the first time;
// false when that fails.
bool fit_window(int w, int h) {
    int display = g_window ? SDL_GetWindowDisplayIndex(g_window) : 0;
    if (display < 0) display = 0;
    SDL_Rect area;
    int f = 1;
    bool known = SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > 0 && area.h > 0;
    if (known) {
        int fw = area.w / w, fh = area.h / h;
        f = fw < fh ? fw : fh;
    }
    if (f < 1) f = 1;
    if (w == 320 && h == 200 && f < 2) f = 2;
    g_factor = f;
    int x = known ? area.x + (area.w - w * f) / 2 : (int)SDL_WINDOWPOS_CENTERED;
    int y = known ? area.y + (area.h - h * f) / 2 : (int)SDL_WINDOWPOS_CENTERED;
    if (!g_window) {
        g_window = SDL_CreateWindow(g_shown_program, x, y, w * f, h * f, SDL_WINDOW_SHOWN);
        if (!g_window) return false;
        SDL_StartTextInput();
        update_title();
        g_shown = true;
        return true;
    }
    SDL_SetWindowSize(g_window, w * f, h * f);
    SDL_SetWindowPosition(g_window, x, y);
    return true;
}

// Sends rows [y0, y1) of the screen to the window.
void draw_rows(const Machine& m, int y0, int y1) {
    SDL_Surface* target = SDL_GetWindowSurface(g_window);
    if (!target) return;
    SDL_Surface* canvas = target;
    if (target->format->BytesPerPixel != 4) {
        if (g_canvas && (g_canvas->w != target->w || g_canvas->h != target->h)) {
            SDL_FreeSurface(g_canvas);
            g_canvas = nullptr;
        }
        if (!g_canvas)
            g_canvas = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32,
                                                      SDL_PIXELFORMAT_XRGB8888);
        if (!g_canvas) return;
        canvas = g_canvas;
    }
    uint32_t colour[256];
    for (int i = 0; i < 256; i++) {
        const uint8_t* c = &m.dac[i * 3];
        colour[i] = SDL_MapRGB(canvas->format, (uint8_t)((c[0] << 2) | (c[0] >> 4)),
                               (uint8_t)((c[1] << 2) | (c[1] >> 4)),
                               (uint8_t)((c[2] << 2) | (c[2] >> 4)));
    }
    const int f = g_factor;
    int out_w = g_width * f;
    if (out_w > canvas->w) out_w = canvas->w;
    if (SDL_MUSTLOCK(canvas)) SDL_LockSurface(canvas);
    const uint8_t* vram = m.vram.data();
    const size_t vram_size = m.vram.size();
    const int columns = (out_w + f - 1) / f;
    for (int y = y0; y < y1; y++) {
        int out_y = y * f;
        if (out_y >= canvas->h) break;
        uint32_t* row = (uint32_t*)((uint8_t*)canvas->pixels + (size_t)out_y * canvas->pitch);
        // The screen's row, as far as video memory holds it.
        size_t start = (size_t)y * g_width;
        int have = start >= vram_size ? 0
                   : vram_size - start < (size_t)columns ? (int)(vram_size - start)
                                                         : columns;
        const uint8_t* src = vram + (have ? start : 0);
        if (f == 1) {
            for (int x = 0; x < have; x++) row[x] = colour[src[x]];
            for (int x = have; x < out_w; x++) row[x] = colour[0];
        } else {
            for (int x = 0; x < columns; x++) {
                uint32_t c = x < have ? colour[src[x]] : colour[0];
                uint32_t* d = row + x * f;
                int n = out_w - x * f < f ? out_w - x * f : f;
                for (int k = 0; k < n; k++) d[k] = c;
            }
        }
        for (int k = 1; k < f && out_y + k < canvas->h; k++)
            memcpy((uint8_t*)canvas->pixels + (size_t)(out_y + k) * canvas->pitch, row,
                   (size_t)out_w * 4);
    }
    if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
    SDL_Rect rect = {0, y0 * f, out_w, (y1 - y0) * f};
    if (rect.y + rect.h > canvas->h) rect.h = canvas->h - rect.y;
    if (rect.h <= 0 || rect.w <= 0) return;
    if (canvas != target) SDL_BlitSurface(canvas, &rect, target, &rect);
    SDL_UpdateWindowSurfaceRects(g_window, &rect, 1);
}

void present() {
    g_next_present = now_ms() + kPresentInterval;
    Machine& m = machine();
    if (!m.mode.graphics) {
        if (g_shown && g_window) SDL_HideWindow(g_window);
        g_shown = false;
        g_low = UINT32_MAX;
        g_high = 0;
        return;
    }
    int w, h;
    hostvideo::detail::visible_size(m, &w, &h);
    if (w <= 0 || h <= 0) return;
    if (w != g_width || h != g_height || !g_window) {
        g_width = w;
        g_height = h;
        if (!fit_window(w, h)) {
            char why[200];
            snprintf(why, sizeof why, "%s", SDL_GetError());
            no_display(why);
            g_open = false;
            return;
        }
        g_all_dirty = true;
    }
    if (!g_shown) {
        SDL_ShowWindow(g_window);
        SDL_RaiseWindow(g_window);
        g_shown = true;
        g_all_dirty = true;
    }
    int y0 = 0, y1 = h;
    if (!g_all_dirty) {
        if (g_low >= g_high) return;
        y0 = (int)(g_low / (uint32_t)w);
        uint32_t last = (g_high - 1) / (uint32_t)w + 1;
        y1 = last < (uint32_t)h ? (int)last : h;
        if (y0 >= y1) {
            g_low = UINT32_MAX;
            g_high = 0;
            return;
        }
    }
    g_all_dirty = false;
    g_low = UINT32_MAX;
    g_high = 0;
    draw_rows(m, y0, y1);
}

bool dirty() { return g_all_dirty || g_low < g_high; }

// The window was closed: the show ends as after its last picture, with the
// text mode found at start set again.
[[noreturn]] void end_show() {
    Machine& m = machine();
    bool mono = m.cfg.text_mode == 7;
    bool tall = m.cfg.text_rows > 25 && m.cfg.font_info_call;
    uint8_t equipment = mem_read(0x40, 0x10);
    mem_write(0x40, 0x10, (uint8_t)((equipment & ~0x30) | (mono ? 0x30 : 0x20)));
    mem_write(0x40, 0x87, (uint8_t)(mem_read(0x40, 0x87) & ~1));
    BiosRegs r = {};
    r.ax = mono ? 0x0007 : 0x0003;
    video_bios(&r);
    if (tall) {
        r = BiosRegs{};
        r.ax = 0x1112;
        video_bios(&r);
        if (mem_read(0x40, 0x84) + 1 > 25) {
            mem_write(0x40, 0x87, (uint8_t)(mem_read(0x40, 0x87) | 1));
            r = BiosRegs{};
            r.ax = 0x0100;
            r.cx = 0x0607;
            video_bios(&r);
            r = BiosRegs{};
            r.ax = 0x1200;
            r.bx = 0x0020;
            video_bios(&r);
        }
    }
    fflush(stdout);
    exit(0);
}

void push(int16_t key) {
    if (g_key_count < (int)(sizeof g_keys / sizeof g_keys[0])) g_keys[g_key_count++] = key;
}

void push_scan(int16_t scan) {
    if (g_key_count + 2 > (int)(sizeof g_keys / sizeof g_keys[0])) return;
    push(0);
    push(scan);
}

// A key press as a PC keyboard gives it; characters come as text input.
void key_down(const SDL_KeyboardEvent& e) {
    SDL_Keycode k = e.keysym.sym;
    uint16_t mod = e.keysym.mod;
    switch (k) {
    case SDLK_ESCAPE: push(27); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: push(13); return;
    case SDLK_BACKSPACE: push(8); return;
    case SDLK_TAB: push(9); return;
    case SDLK_F1: case SDLK_F2: case SDLK_F3: case SDLK_F4: case SDLK_F5:
    case SDLK_F6: case SDLK_F7: case SDLK_F8: case SDLK_F9: case SDLK_F10:
        push_scan((int16_t)(59 + (k - SDLK_F1)));
        return;
    case SDLK_F11: push_scan(133); return;
    case SDLK_F12: push_scan(134); return;
    case SDLK_HOME: push_scan(71); return;
    case SDLK_UP: push_scan(72); return;
    case SDLK_PAGEUP: push_scan(73); return;
    case SDLK_LEFT: push_scan(75); return;
    case SDLK_RIGHT: push_scan(77); return;
    case SDLK_END: push_scan(79); return;
    case SDLK_DOWN: push_scan(80); return;
    case SDLK_PAGEDOWN: push_scan(81); return;
    case SDLK_INSERT: push_scan(82); return;
    case SDLK_DELETE: push_scan(83); return;
    default: break;
    }
    // The keypad without Num Lock: its cursor keys (with it, text input).
    if (!(mod & KMOD_NUM)) {
        static const struct { SDL_Keycode key; int16_t scan; } pad[] = {
            {SDLK_KP_7, 71}, {SDLK_KP_8, 72}, {SDLK_KP_9, 73}, {SDLK_KP_4, 75},
            {SDLK_KP_6, 77}, {SDLK_KP_1, 79}, {SDLK_KP_2, 80}, {SDLK_KP_3, 81},
            {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83}};
        for (const auto& p : pad)
            if (p.key == k) {
                push_scan(p.scan);
                return;
            }
    }
    // Ctrl with a letter: codes 1 to 26 (no text input comes for these).
    if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && k >= SDLK_a && k <= SDLK_z)
        push((int16_t)(k - SDLK_a + 1));
}

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: end_show();
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) end_show();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            g_all_dirty = true;
        return;
    case SDL_KEYDOWN: key_down(e.key); return;
    case SDL_TEXTINPUT:
        // Characters as typed; only the ASCII ones have a code to give.
        for (const char* p = e.text.text; *p; p++) {
            unsigned char c = (unsigned char)*p;
            if (c >= 32 && c < 127) push((int16_t)c);
        }
        return;
    default: return;
    }
}

void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void tick() {
    if ((int32_t)(now_ms() - g_next_present) < 0) return;
    present();
    pump();
}

}  // namespace

void mode_set() {
    if (!g_tried) {
        if (!machine().mode.graphics) return;
        if (!open_window()) return;
    }
    if (!g_open) return;
    g_all_dirty = true;
    if (!machine().mode.graphics) present();   // hides the window
}

void drawn(uint32_t low, uint32_t high) {
    if (low < g_low) g_low = low;
    if (high > g_high) g_high = high;
    // The clock is read once per few KB drawn, not for every byte a planar
    // screen is written in.
    g_unchecked += high - low;
    if (g_unchecked >= kCheckBytes) {
        g_unchecked = 0;
        tick();
    }
}

void palette_changed() {
    g_all_dirty = true;
    tick();
}

bool supplies_keys() {
    return g_open && !machine().cfg.use_script && machine().mode.graphics;
}

void flush() {
    if (!g_open) return;
    if (dirty()) present();
    pump();
}

int16_t key_waiting() {
    flush();
    if (g_key_count > 0) return 1;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 10)) {
        handle(e);
        pump();
    }
    if (dirty()) present();
    return g_key_count > 0;
}

int16_t key_read() {
    flush();
    while (g_key_count == 0) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100)) handle(e);
        if (dirty()) present();
    }
    int16_t k = g_keys[0];
    g_key_count--;
    memmove(&g_keys[0], &g_keys[1], (size_t)g_key_count * sizeof g_keys[0]);
    return k;
}

void set_picture(const char* name, int width, int height) {
    if (name && *name)
        snprintf(g_picture, sizeof g_picture, "%s (%d x %d)", name, width, height);
    else
        snprintf(g_picture, sizeof g_picture, "%d x %d", width, height);
    update_title();
}

}  // namespace hostwindow

// ---- platform.h -------------------------------------------------------------

void picture_shown(const char* name, int16_t width, int16_t height) {
    char stored[71];
    snprintf(stored, sizeof stored, "%.70s", name ? name : "");
    hostwindow::set_picture(stored, width, height);
}
