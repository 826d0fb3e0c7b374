// The window (see window.h): the model's visible screen on the desktop
// through SDL2, and the keys typed into it.
#include "window/window.h"

#include <SDL.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "pcvideo/pcvideo.h"
#include "platform/linux/options.h"
#include "svga/svga.h"

namespace window {

namespace {

using namespace pcvideo;

// Presents while a picture is drawn: often enough to watch it build up,
// seldom enough to cost the decoder little.
const uint32_t PRESENT_INTERVAL = 40;  // ms
const uint32_t CHECK_BYTES = 4096;     // drawn between looks at the clock

uint32_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return (uint32_t)((uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u);
}

void base_name(const char* path, char (&out)[64]) {
    const char* base = strrchr(path, '/');
    snprintf(out, sizeof out, "%.63s", base && base[1] ? base + 1 : path);
}

// The window's whole state, and its two faces to the model: the screen
// observer (showing is set while the window is open) and a key source.
struct Window final : ScreenObserver, KeySource {
    bool tried = false;  // open_window() ran
    SDL_Window* window = nullptr;
    SDL_Surface* canvas = nullptr;  // 32-bit stand-in when the window's is not
    bool shown = false;
    int width = 0, height = 0;  // screen shown, model pixels
    int factor = 1;
    bool all_dirty = true;
    uint32_t low = UINT32_MAX, high = 0;  // video memory written since the last present
    uint32_t next_present = 0;
    uint32_t unchecked = 0;       // bytes drawn since the clock was read
    char shown_program[64] = "";  // whose pictures the title names
    char picture[128] = "";

    // ScreenObserver.
    void mode_set() override;
    void drawn(uint32_t low, uint32_t high) override;
    void palette_changed() override;
    void flush() override;
    void picture_shown(const char* name, int width, int height) override;
    // KeySource: while open in a graphics mode, unless a key script is in use.
    bool active() override { return showing && !config().use_script && screen().graphics; }
    int16_t waiting() override;
    int16_t read() override;

    void update_title();
    void no_display(const char* why);
    bool open_window();
    bool fit_window(int w, int h);
    void draw_rows(int y0, int y1);
    void present();
    bool dirty() const { return all_dirty || low < high; }
    [[noreturn]] void end_show();
    void key_down(const SDL_KeyboardEvent& e);
    void handle(const SDL_Event& e);
    void pump();
    void tick();
};

Window g_window;

// The name of the program whose pictures are shown: our own file's, or
// under --show the file shown.
void program_name(char (&out)[64]) {
    const char* shown = linuxopt::show_name();
    if (shown && *shown) {
        base_name(shown, out);
        return;
    }
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        strcpy(out, "vuepak");
    } else {
        path[n] = 0;
        base_name(path, out);
    }
}

void Window::update_title() {
    if (!window) return;
    char title[256];
    if (picture[0])
        snprintf(title, sizeof title, "%s - %s", shown_program, picture);
    else
        snprintf(title, sizeof title, "%s", shown_program);
    SDL_SetWindowTitle(window, title);
}

void Window::no_display(const char* why) {
    fflush(stdout);
    fprintf(
        stderr, "vuepak: no display (%s): the pictures are drawn off screen%s\n", why,
        config().use_script || linuxopt::png_active() ? "" : ", keys are read from the terminal");
}

bool Window::open_window() {
    tried = true;
    program_name(shown_program);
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
        SDL_SetHint(SDL_HINT_VIDEODRIVER, has_x11 && has_wayland ? "x11,wayland"
                                          : has_x11              ? "x11"
                                                                 : "wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        char why[300];
        snprintf(why, sizeof why, "%s %.80s does not answer: %.150s",
                 has_x11 ? "DISPLAY" : "WAYLAND_DISPLAY", has_x11 ? x11 : wayland, SDL_GetError());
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
    showing = true;
    return true;
}

// Sizes the window for a w x h screen: the largest whole factor with which
// it fits the desktop, centred there. Makes the window the first time;
// false when that fails.
bool Window::fit_window(int w, int h) {
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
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
    factor = f;
    int x = known ? area.x + (area.w - w * f) / 2 : (int)SDL_WINDOWPOS_CENTERED;
    int y = known ? area.y + (area.h - h * f) / 2 : (int)SDL_WINDOWPOS_CENTERED;
    if (!window) {
        window = SDL_CreateWindow(shown_program, x, y, w * f, h * f, SDL_WINDOW_SHOWN);
        if (!window) return false;
        SDL_StartTextInput();
        update_title();
        shown = true;
        return true;
    }
    SDL_SetWindowSize(window, w * f, h * f);
    SDL_SetWindowPosition(window, x, y);
    return true;
}

// Sends rows [y0, y1) of the screen to the window.
void Window::draw_rows(int y0, int y1) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    SDL_Surface* out = target;
    if (target->format->BytesPerPixel != 4) {
        if (canvas && (canvas->w != target->w || canvas->h != target->h)) {
            SDL_FreeSurface(canvas);
            canvas = nullptr;
        }
        if (!canvas)
            canvas = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32,
                                                    SDL_PIXELFORMAT_XRGB8888);
        if (!canvas) return;
        out = canvas;
    }
    uint32_t colour[256];
    const uint8_t* d = dac();
    for (int i = 0; i < 256; i++) {
        const uint8_t* c = &d[i * 3];
        colour[i] = SDL_MapRGB(out->format, dac_to_8bit(c[0]), dac_to_8bit(c[1]),
                               dac_to_8bit(c[2]));
    }
    const int f = factor;
    int out_w = width * f;
    if (out_w > out->w) out_w = out->w;
    if (SDL_MUSTLOCK(out)) SDL_LockSurface(out);
    const uint8_t* vram = video_memory();
    const size_t vram_size = video_memory_size();
    const int columns = (out_w + f - 1) / f;
    for (int y = y0; y < y1; y++) {
        int out_y = y * f;
        if (out_y >= out->h) break;
        uint32_t* row = (uint32_t*)((uint8_t*)out->pixels + (size_t)out_y * out->pitch);
        // The screen's row, as far as video memory holds it.
        size_t start = (size_t)y * width;
        int have = start >= vram_size                    ? 0
                   : vram_size - start < (size_t)columns ? (int)(vram_size - start)
                                                         : columns;
        const uint8_t* src = vram + (have ? start : 0);
        if (f == 1) {
            for (int x = 0; x < have; x++) row[x] = colour[src[x]];
            for (int x = have; x < out_w; x++) row[x] = colour[0];
        } else {
            for (int x = 0; x < columns; x++) {
                uint32_t c = x < have ? colour[src[x]] : colour[0];
                uint32_t* p = row + x * f;
                int n = out_w - x * f < f ? out_w - x * f : f;
                for (int k = 0; k < n; k++) p[k] = c;
            }
        }
        for (int k = 1; k < f && out_y + k < out->h; k++)
            memcpy((uint8_t*)out->pixels + (size_t)(out_y + k) * out->pitch, row,
                   (size_t)out_w * 4);
    }
    if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
    SDL_Rect rect = {0, y0 * f, out_w, (y1 - y0) * f};
    if (rect.y + rect.h > out->h) rect.h = out->h - rect.y;
    if (rect.h <= 0 || rect.w <= 0) return;
    if (out != target) SDL_BlitSurface(out, &rect, target, &rect);
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

void Window::present() {
    next_present = now_ms() + PRESENT_INTERVAL;
    const Screen s = screen();
    if (!s.graphics) {
        if (shown && window) SDL_HideWindow(window);
        shown = false;
        low = UINT32_MAX;
        high = 0;
        return;
    }
    int w = s.width, h = s.height;
    if (w <= 0 || h <= 0) return;
    if (w != width || h != height || !window) {
        width = w;
        height = h;
        if (!fit_window(w, h)) {
            char why[200];
            snprintf(why, sizeof why, "%s", SDL_GetError());
            no_display(why);
            showing = false;
            return;
        }
        all_dirty = true;
    }
    if (!shown) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
        shown = true;
        all_dirty = true;
    }
    int y0 = 0, y1 = h;
    if (!all_dirty) {
        if (low >= high) return;
        y0 = (int)(low / (uint32_t)w);
        uint32_t last = (high - 1) / (uint32_t)w + 1;
        y1 = last < (uint32_t)h ? (int)last : h;
        if (y0 >= y1) {
            low = UINT32_MAX;
            high = 0;
            return;
        }
    }
    all_dirty = false;
    low = UINT32_MAX;
    high = 0;
    draw_rows(y0, y1);
}

// The window was closed: the show ends as after its last picture, with the
// text mode found at start set again.
void Window::end_show() {
    restore_text_mode();
    fflush(stdout);
    exit(0);
}

// A key press as a PC keyboard gives it; characters come as text input.
void Window::key_down(const SDL_KeyboardEvent& e) {
    SDL_Keycode k = e.keysym.sym;
    uint16_t mod = e.keysym.mod;
    // The keys that give a code of their own (pc_keys.def); the keypad's
    // only without Num Lock (with it, its keys come as text input).
    static const struct {
        SDL_Keycode key;
        int16_t code;
        bool scan;
        bool keypad;
    } keys[] = {
#define PC_KEY(name, code, emulator, sdl, ascii) {sdl, name, false, false},
#define PC_SCAN_KEY(name, code, emulator, sdl, scan) {sdl, name, true, false},
#define PC_SAME_KEY(code, emulator, sdl, name) {sdl, name, false, false},
#define PC_PAD_KEY(code, emulator, sdl, name) {sdl, name, true, true},
#include "pcvideo/pc_keys.def"
    };
    for (const auto& key : keys) {
        if (key.key != k || (key.keypad && (mod & KMOD_NUM))) continue;
        if (key.scan)
            push_scan(key.code);
        else
            push_key(key.code);
        return;
    }
    // Ctrl with a letter: codes 1 to 26 (no text input comes for these).
    if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && k >= SDLK_a && k <= SDLK_z)
        push_key((int16_t)(k - SDLK_a + 1));
}

void Window::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: end_show();
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) end_show();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            all_dirty = true;
        return;
    default: break;
    }
    // Keys go to the one key queue, except under a key script, whose keys
    // it holds.
    if (config().use_script) return;
    switch (e.type) {
    case SDL_KEYDOWN: key_down(e.key); return;
    case SDL_TEXTINPUT:
        // Characters as typed; only the ASCII ones have a code to give.
        for (const char* p = e.text.text; *p; p++) {
            unsigned char c = (unsigned char)*p;
            if (c >= 32 && c < 127) push_key((int16_t)c);
        }
        return;
    default: return;
    }
}

void Window::pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void Window::tick() {
    if ((int32_t)(now_ms() - next_present) < 0) return;
    present();
    pump();
}

void Window::mode_set() {
    if (!tried) {
        if (!screen().graphics) return;
        if (!open_window()) return;
    }
    if (!showing) return;
    all_dirty = true;
    if (!screen().graphics) present();  // hides the window
}

void Window::drawn(uint32_t from, uint32_t to) {
    if (from < low) low = from;
    if (to > high) high = to;
    // The clock is read once per few KB drawn, not for every byte a planar
    // screen is written in.
    unchecked += to - from;
    if (unchecked >= CHECK_BYTES) {
        unchecked = 0;
        tick();
    }
}

void Window::palette_changed() {
    all_dirty = true;
    tick();
}

void Window::flush() {
    if (!showing) return;
    if (dirty()) present();
    pump();
}

int16_t Window::waiting() {
    flush();
    if (keys_queued() > 0) return 1;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 10)) {
        handle(e);
        pump();
    }
    if (dirty()) present();
    return keys_queued() > 0;
}

int16_t Window::read() {
    flush();
    while (keys_queued() == 0) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100)) handle(e);
        if (dirty()) present();
    }
    return pop_key();
}

void Window::picture_shown(const char* name, int w, int h) {
    if (name && *name)
        snprintf(picture, sizeof picture, "%s (%d x %d)", name, w, h);
    else
        snprintf(picture, sizeof picture, "%d x %d", w, h);
    update_title();
}

}  // namespace

void attach() {
    set_observer(&g_window);
    set_key_source(KEYS_WINDOW, &g_window);
}

}  // namespace window
