// The Linux side of picture_as_gif (platform.h): a photo named for a build
// is made into a GIF for its mode, which the build binds in its place.
//
// The GIF lives in an anonymous memory file that the build opens by its
// /proc name; it goes when the program ends, however it ends.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "photo/photo.h"
#include "platform/linux/files.h"
#include "platform/platform.h"

namespace {

int g_gif_fd = -1;
char g_gif_name[64];
std::string g_report;

bool read_whole(const char* name, std::vector<uint8_t>* bytes) {
    FILE* file = open_file(name, "rb");
    if (file == nullptr) return false;
    uint8_t head[32];
    size_t got = fread(head, 1, sizeof head, file);
    photo::Kind kind = photo::sniff(head, got);
    if (kind == photo::Kind::none || kind == photo::Kind::gif) {
        fclose(file);
        return false;
    }
    bytes->assign(head, head + got);
    uint8_t block[65536];
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes->insert(bytes->end(), block, block + got);
    fclose(file);
    return true;
}

bool write_memory_file(const std::vector<uint8_t>& gif) {
    if (g_gif_fd >= 0) close(g_gif_fd);
    g_gif_fd = memfd_create("vuepak-photo.gif", MFD_CLOEXEC);
    if (g_gif_fd < 0) return false;
    size_t done = 0;
    while (done < gif.size()) {
        ssize_t n = write(g_gif_fd, gif.data() + done, gif.size() - done);
        if (n <= 0) return false;
        done += (size_t)n;
    }
    snprintf(g_gif_name, sizeof g_gif_name, "/proc/self/fd/%d", g_gif_fd);
    return true;
}

}  // namespace

int16_t picture_as_gif(const char* name, int16_t mode, const char** gif, int16_t* made_for,
                       const char** report) {
    std::vector<uint8_t> bytes;
    if (!read_whole(name, &bytes)) return 0;
    char shown[PATH_MAX];
    host_path(name, shown, sizeof shown);
    const int16_t target = mode < 0 ? 2 : mode;
    photo::Made made;
    std::string error;
    if (!photo::make_gif(bytes.data(), bytes.size(), target, &made, &error)) {
        fflush(stdout);
        fprintf(stderr, "vuepak: %s: %s: %s\n", shown,
                photo::kind_name(photo::sniff(bytes.data(), bytes.size())), error.c_str());
        return -1;
    }
    if (!write_memory_file(made.gif)) {
        fflush(stdout);
        fprintf(stderr, "vuepak: %s: no room for the GIF made of it\n", shown);
        return -1;
    }
    char line[PATH_MAX + 160];
    snprintf(line, sizeof line, "%s: %s %dx%d made into a %dx%d GIF of %d colours for mode %d",
             shown, photo::kind_name(made.kind), made.photo_width, made.photo_height, made.width,
             made.height, made.colours, (int)target);
    g_report = line;
    *gif = g_gif_name;
    *made_for = target;
    *report = g_report.c_str();
    return 1;
}
