// Start-up of the Linux program: its own options, which begin with "--",
// are taken out of the command line before the core reads it, and
// arguments that are Linux paths are handed on in the form the core reads
// as names.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "container/container.h"
#include "pcvideo/pcvideo.h"
#include "platform/linux/console.h"
#include "platform/linux/files.h"
#include "platform/linux/options.h"
#include "platform/platform.h"

namespace {

bool g_native = false;
const char* g_show = nullptr;  // the name as given
std::string g_show_found;      // the name it was found by
char g_show_path[PATH_MAX];    // the name handed to the core
std::string g_png_dir;
bool g_png = false;
int g_png_saved = 0;
uint32_t g_png_screen = 0;     // mode sets seen at the last save
int g_png_pictures = 0;        // pictures whose screens have been saved
int g_png_pictures_ended = 0;  // pictures that a key has ended
int g_png_reads = 0;           // reads since the picture was ended
const char* g_html = nullptr;
const char* g_title = nullptr;
linuxopt::CoreFacts g_core;

const char HOST_HELP[] =
    "\n"
    "Options of the Linux program, anywhere on the command line:\n"
    "  --native      write a Linux program instead of an MS-DOS program\n"
    "  --show FILE   show the pictures bound in FILE, a program VUEPAK made\n"
    "                (MS-DOS or Linux), as that program would show them\n"
    "  --png DIR     save every picture's screen as DIR/000.png, 001.png, ...\n"
    "                in the order shown, without waiting for keys\n"
    "  --html PAGE   write PAGE, one web page that plays the MS-DOS program\n"
    "                given to --show, or the one just built, in a browser\n"
    "  --title TEXT  the page's title (with --html; else the program's name)\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "  --            what follows is not an option of the Linux program\n";

[[noreturn]] void usage_error(const char* format, const char* word) {
    fprintf(stderr, "vuepak: ");
    fprintf(stderr, format, linuxopt::shown(word).c_str());
    fprintf(stderr, " (vuepak --help lists the options)\n");
    exit(1);
}

void print_help() {
    printf("%s%s\n%s", g_core.banner, g_core.usage, HOST_HELP);
    exit(0);
}

void print_version() {
    const char* line = g_core.banner;
    while (*line == '\n') line++;
    const char* end = strchr(line, '\n');
    printf("%.*s\n", end ? (int)(end - line) : (int)strlen(line), line);
    exit(0);
}

void set_show(const char* given) {
    // Found case-blind, as every other name is; the name as written wins.
    char found[PATH_MAX];
    const char* name = given;
    struct stat st;
    if (stat(name, &st) != 0) {
        host_path(given, found, sizeof found);
        name = found;
    }
    if (stat(name, &st) != 0) usage_error("--show: no file %s", given);
    if (S_ISDIR(st.st_mode)) usage_error("--show: %s is a folder", given);
    int fd = open(name, O_RDONLY);
    if (fd < 0) usage_error("--show: cannot read %s", given);
    g_show = given;
    g_show_found = name;
    // The core keeps its own path in a field of OWN_PATH_SIZE bytes and
    // reads names by MS-DOS rules; a name it could not take whole is handed
    // over as the open file's own name.
    if (strlen(name) < OWN_PATH_SIZE && strchr(name, '\\') == nullptr) {
        close(fd);
        snprintf(g_show_path, sizeof g_show_path, "%s", name);
    } else {
        snprintf(g_show_path, sizeof g_show_path, "/proc/self/fd/%d", fd);
    }
}

void set_png(const char* dir) {
    struct stat st;
    if (stat(dir, &st) != 0 && mkdir(dir, 0777) != 0)
        usage_error("--png: cannot make the folder %s", dir);
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) usage_error("--png: %s is not a folder", dir);
    if (access(dir, W_OK | X_OK) != 0) usage_error("--png: cannot write to the folder %s", dir);
    g_png_dir = dir;
    g_png = true;
}

// The options of the core, which an argument beginning with '/' may be.
bool core_option(const char* arg) {
    static const char* const options[] = {"/MODE=",  "/STOPKEY=", "/CYCLE=", "/AUTOSCALE",
                                          "/DELAY=", "/FADEIN",   "/FADEOUT"};
    for (const char* option : options)
        if (strncasecmp(arg, option, strlen(option)) == 0) return true;
    return false;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An argument beginning with '/' that is no option of the core is a Linux
// path when it names an existing file or folder, or a new file in an
// existing folder other than the root (so that "/fast" stays an unknown
// option).
bool is_linux_path(const char* arg) {
    if (arg[0] != '/' || core_option(arg)) return false;
    struct stat st;
    if (stat(arg, &st) == 0) return true;
    const char* last = strrchr(arg, '/');
    return last != arg && is_folder(std::string(arg, (size_t)(last - arg)));
}

// --png: every picture's screen is saved as DIR/NNN.png, and every frame of
// an animation's first play, numbered on across pictures.
void save_png() {
    char name[16];
    snprintf(name, sizeof name, "/%03d.png", g_png_saved++);
    std::string path = g_png_dir + name;
    if (!pcvideo::capture_png(path.c_str())) {
        fflush(stdout);
        fprintf(stderr, "vuepak: cannot write %s: %s\n", path.c_str(), strerror(errno));
        exit(1);
    }
    printf("%s\n", path.c_str());
    fflush(stdout);
}

// Keys that step through the show. The first read after a picture has been
// drawn saves its screen (unless its frames have been saved already); the
// key ends the picture, and the show once every picture has been seen. The
// read after it (a fade cut short when the picture is left) gives that key
// again.
int16_t png_key() {
    const pcvideo::Screen screen = pcvideo::screen();
    uint32_t mode_sets = pcvideo::mode_sets();
    // Every picture but the last seen ends on a key other than the stop key.
    int16_t next = g_core.tail->stop_key == 13 ? 32 : 13;
    if (screen.graphics && mode_sets != g_png_screen) {
        g_png_screen = mode_sets;
        g_png_pictures++;
        save_png();
    }
    if (screen.graphics && g_png_pictures < g_core.tail->count) {
        if (g_png_pictures_ended < g_png_pictures) {
            g_png_pictures_ended = g_png_pictures;
            g_png_reads = 0;
            return next;
        }
        if (g_png_reads++ == 0) return next;
    }
    // The last picture, or a key the picture did not take: the stop key
    // ends the picture and the show.
    return g_core.tail->stop_key;
}

class PngKeys : public pcvideo::KeySource {
public:
    bool active() override { return true; }
    int16_t waiting() override { return 1; }
    int16_t read() override { return png_key(); }
};

PngKeys g_png_keys;

}  // namespace

int16_t frame_shown() {
    if (!g_png) return 1;
    uint32_t mode_sets = pcvideo::mode_sets();
    if (mode_sets != g_png_screen) {
        g_png_screen = mode_sets;
        g_png_pictures++;
    }
    save_png();
    return 0;
}

int path_word(char* word) {
    if (!is_linux_path(word)) return 0;
    // The core reads '/' as the start of an option and '\\' as the folder
    // separator.
    for (char* p = word; *p != 0; p++)
        if (*p == '/') *p = '\\';
    return 1;
}

int16_t list_line_limit() { return 0; }

namespace linuxopt {

// Control bytes as \xHH.
std::string shown(const char* name) {
    std::string text;
    for (const unsigned char* p = (const unsigned char*)name; *p != 0; p++) {
        if (*p < 0x20 || *p == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02X", *p);
            text += escape;
        } else {
            text += (char)*p;
        }
    }
    return text;
}

int start(int argc, char** argv, const CoreFacts& core) {
    g_core = core;
    int kept = 1;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        char* arg = argv[i];
        if (!options_end && strncmp(arg, "--", 2) == 0) {
            if (strcmp(arg, "--") == 0)
                options_end = true;
            else if (strcmp(arg, "--help") == 0)
                print_help();
            else if (strcmp(arg, "--version") == 0)
                print_version();
            else if (strcmp(arg, "--native") == 0)
                g_native = true;
            else if (strcmp(arg, "--html") == 0) {
                if (i + 1 >= argc) usage_error("%s needs a name after it", arg);
                g_html = argv[++i];
            } else if (strcmp(arg, "--title") == 0) {
                if (i + 1 >= argc) usage_error("%s needs a text after it", arg);
                g_title = argv[++i];
            } else if (strcmp(arg, "--show") == 0 || strcmp(arg, "--png") == 0) {
                if (i + 1 >= argc) usage_error("%s needs a name after it", arg);
                if (arg[2] == 's')
                    set_show(argv[++i]);
                else
                    set_png(argv[++i]);
            } else
                usage_error("unknown option %s", arg);
            continue;
        }
        path_word(arg);
        argv[kept++] = arg;
    }
    argv[kept] = nullptr;
    if (g_title != nullptr && g_html == nullptr) usage_error("%s goes with --html", "--title");
    // With --show, --html writes the page and ends here, before any keys.
    if (g_html != nullptr) linuxopt::start_web_page();
    if (g_png) pcvideo::set_key_source(pcvideo::KEYS_PNG, &g_png_keys);
    attach_console_keys();
    return kept;
}

bool native_output() { return g_native; }
const char* show_file() { return g_show ? g_show_path : nullptr; }
const char* show_name() { return g_show; }
const char* show_found() { return g_show ? g_show_found.c_str() : nullptr; }
bool png_active() { return g_png; }
const char* html_page() { return g_html; }
const char* page_title() { return g_title ? g_title : ""; }

}  // namespace linuxopt
