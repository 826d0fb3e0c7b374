// The Linux side of picture_as_gif (platform.h): a photo named for a build
// is made into a GIF for its mode, which the build binds in its place.
//
// The GIF lives in an anonymous memory file that the build opens by its
// /proc name; it goes when the program ends, however it ends.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "photo/photo.h"
#include "platform/linux/files.h"
#include "platform/platform.h"

namespace {

int g_gif_fd = -1;
char g_gif_name[64];
std::string g_report;

// A photo file mapped into memory (only the pages read come in, and the
// decoders give them back as they go), or read whole where it cannot be
// mapped (a pipe), up to READ_LIMIT bytes.
constexpr size_t READ_LIMIT = (size_t)256 << 20;

struct Mapped {
    photo::Kind kind = photo::Kind::none;
    photo::Input input;
    void* map = nullptr;
    std::vector<uint8_t> bytes;
    ~Mapped() {
        if (map != nullptr) munmap(map, input.size);
    }
};

// 1 for a photo of a kind that is read, 0 for any other file (a GIF, or a
// file that cannot be opened: the build says so), -1 for one too large to
// read whole.
int open_photo(const char* name, const char* shown, Mapped* photo) {
    FILE* file = open_file(name, "rb");
    if (file == nullptr) return 0;
    uint8_t head[32];
    size_t got = fread(head, 1, sizeof head, file);
    photo::Kind kind = photo::sniff(head, got);
    if (kind == photo::Kind::gif) {
        fclose(file);
        return 0;
    }
    if (kind == photo::Kind::none) {
        // The build refuses it as no GIF; the kinds that are read go to
        // standard error beside that.
        if (got >= 10 && memcmp(head, "GIF", 3) != 0) {
            fflush(stdout);
            fprintf(stderr,
                    "vuepak: %s: not a picture of a kind that is read (GIF, PNG, JPEG, BMP, "
                    "WebP)\n",
                    shown);
        }
        fclose(file);
        return 0;
    }
    photo->kind = kind;
    struct stat st;
    const int fd = fileno(file);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* map = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            photo->map = map;
            photo->input.data = static_cast<const uint8_t*>(map);
            photo->input.size = (size_t)st.st_size;
            photo->input.mapped = true;
            fclose(file);
            return 1;
        }
    }
    photo->bytes.assign(head, head + got);
    uint8_t block[65536];
    while ((got = fread(block, 1, sizeof block, file)) > 0) {
        if (photo->bytes.size() + got > READ_LIMIT) {
            fclose(file);
            return -1;
        }
        photo->bytes.insert(photo->bytes.end(), block, block + got);
    }
    fclose(file);
    photo->input.data = photo->bytes.data();
    photo->input.size = photo->bytes.size();
    return 1;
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
    char shown[PATH_MAX];
    host_path(name, shown, sizeof shown);
    photo::Made made;
    std::string error;
    int opened = 0;
    bool ok = false;
    try {
        Mapped photo;
        opened = open_photo(name, shown, &photo);
        if (opened == 0) return 0;
        made.kind = photo.kind;
        if (opened < 0)
            error = "the file is too large to be read whole";
        else
            ok = photo::make_gif(photo.input, mode, &made, &error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    if (!ok) {
        fflush(stdout);
        fprintf(stderr, "vuepak: %s: %s: %s\n", shown, photo::kind_name(made.kind), error.c_str());
        return -1;
    }
    if (!write_memory_file(made.gif)) {
        fflush(stdout);
        fprintf(stderr, "vuepak: %s: no room for the GIF made of it\n", shown);
        return -1;
    }
    char line[PATH_MAX + 200];
    int n = snprintf(line, sizeof line,
                     "%s: %s %dx%d made into a %dx%d GIF of %d colours for mode %d", shown,
                     photo::kind_name(made.kind), made.photo_width, made.photo_height, made.width,
                     made.height, made.colours, made.mode);
    if (made.frames > 1 && n > 0 && (size_t)n < sizeof line)
        snprintf(line + n, sizeof line - (size_t)n, ", %d images", made.frames);
    g_report = line;
    *gif = g_gif_name;
    *made_for = (int16_t)made.mode;
    *report = g_report.c_str();
    return 1;
}
