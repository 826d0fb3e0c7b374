// Files on Linux, with the naming rules of an MS-DOS drive: names are
// case-blind and '\' separates folders, so an existing file is found
// whatever the case of its name.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "container/container.h"
#include "platform/linux/files.h"
#include "platform/linux/options.h"
#include "platform/platform.h"

namespace {

// Resolves a DOS-style name to a host path: separators become '/', and each
// part that does not exist as written is matched case-blind against its
// folder. A part that matches nothing is kept as written (a new file).
// The name as written, with '/' for each '\\'.
void as_written(const char* name, char* out, size_t out_size) {
    size_t n = 0;
    for (; name[n] != 0 && n < out_size - 1; n++) out[n] = name[n] == '\\' ? '/' : name[n];
    out[n] = 0;
}

void resolve(const char* name, char* out, size_t out_size) {
    char path[PATH_MAX];
    as_written(name, path, sizeof path);

    size_t used = 0;
    const char* p = path;
    if (*p == '/') {
        out[used++] = '/';
        while (*p == '/') p++;
    }
    out[used] = 0;
    while (*p != 0) {
        const char* end = strchr(p, '/');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        char part[NAME_MAX + 1];
        if (len > NAME_MAX) len = NAME_MAX;
        memcpy(part, p, len);
        part[len] = 0;

        // The part as written wins; then its upper-case form, the name
        // MS-DOS would give it; then any case-blind match.
        char candidate[PATH_MAX];
        snprintf(candidate, sizeof candidate, "%s%s", out, part);
        struct stat st;
        bool found = lstat(candidate, &st) == 0;
        if (!found) {
            char upper[NAME_MAX + 1];
            for (size_t i = 0; i <= len; i++)
                upper[i] = (part[i] >= 'a' && part[i] <= 'z') ? (char)(part[i] - 'a' + 'A')
                                                              : part[i];
            snprintf(candidate, sizeof candidate, "%s%s", out, upper);
            if (lstat(candidate, &st) == 0) {
                memcpy(part, upper, len + 1);
                found = true;
            }
        }
        if (!found) {
            DIR* dir = opendir(used ? out : ".");
            if (dir != nullptr) {
                while (struct dirent* entry = readdir(dir)) {
                    if (strcasecmp(entry->d_name, part) == 0) {
                        snprintf(part, sizeof part, "%s", entry->d_name);
                        break;
                    }
                }
                closedir(dir);
            }
        }
        used += (size_t)snprintf(out + used, out_size - used, "%s", part);
        if (used >= out_size) used = out_size - 1;
        p += end ? (size_t)(end - p) : strlen(p);
        if (*p == '/') {
            while (*p == '/') p++;
            if (used < out_size - 1) {
                out[used++] = '/';
                out[used] = 0;
            }
        }
    }
    if (used == 0) snprintf(out, out_size, "%s", name);
}

// Text reading as MS-DOS does it: CR LF reads as LF. The cookie is the
// binary stream underneath.
ssize_t text_read(void* cookie, char* buffer, size_t size) {
    FILE* file = static_cast<FILE*>(cookie);
    size_t n = 0;
    while (n < size) {
        int c = fgetc(file);
        if (c == EOF) break;
        if (c == '\r') {
            int next = fgetc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                ungetc(next, file);
        }
        buffer[n++] = (char)c;
        if (c == '\n') break;
    }
    return (ssize_t)n;
}

int text_seek(void* cookie, off64_t* offset, int whence) {
    FILE* file = static_cast<FILE*>(cookie);
    if (fseeko(file, (off_t)*offset, whence) != 0) return -1;
    *offset = (off64_t)ftello(file);
    return 0;
}

int text_close(void* cookie) { return fclose(static_cast<FILE*>(cookie)); }

FILE* open_text(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return nullptr;
    cookie_io_functions_t functions = {text_read, nullptr, text_seek, text_close};
    FILE* text = fopencookie(file, "r", functions);
    if (text == nullptr) fclose(file);
    return text;
}

// New files get the run bits of the running program when what it writes
// are Linux programs (--native); an MS-DOS program gets none.
mode_t new_file_mode() {
    mode_t mode = 0666;
    struct stat own;
    if (linuxopt::native_output() && stat("/proc/self/exe", &own) == 0) mode = own.st_mode & 0777;
    return mode;
}

FILE* create_binary(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, new_file_mode());
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace

// One read of the file's descriptor: a short count is the file's end, and
// the C library's own read loop would ask again to be told so. A stream
// without one (in memory) is read through the C library.
int32_t read_file(FILE* file, uint8_t* buffer, int32_t size) {
    const int fd = fileno(file);
    if (fd < 0) return (int32_t)fread(buffer, 1, (size_t)size, file);
    for (;;) {
        ssize_t n = read(fd, buffer, (size_t)size);
        if (n >= 0) return (int32_t)n;
        if (errno == EISDIR) return -1;
        if (errno != EINTR) return 0;
    }
}

// A folder opened as written is told by its first read: no stat.
FILE* open_stream(const char* name) {
    char path[PATH_MAX];
    as_written(name, path, sizeof path);
    if (FILE* file = fopen(path, "rb")) return file;
    return open_file(name, "rb");
}

FILE* open_file(const char* name, const char* mode) {
    // A name that exists as written (the usual case) is its own host path:
    // no walk of its parts. A file read is opened as written at once and
    // checked through its handle; other modes take one stat.
    char path[PATH_MAX];
    as_written(name, path, sizeof path);
    struct stat st;
    if (strcmp(mode, "rb") == 0) {
        if (FILE* file = fopen(path, "rb")) {
            // MS-DOS opens files only, never a folder.
            if (fstat(fileno(file), &st) != 0 || !S_ISDIR(st.st_mode)) return file;
            fclose(file);
            return nullptr;
        }
    }
    if (stat(path, &st) != 0) {
        resolve(name, path, sizeof path);
        if (stat(path, &st) != 0) st.st_mode = 0;
    }
    // MS-DOS opens files only, never a folder.
    if (S_ISDIR(st.st_mode)) return nullptr;
    if (strcmp(mode, "r") == 0) return open_text(path);
    if (strcmp(mode, "wb") == 0) return create_binary(path);
    return fopen(path, mode);
}

FILE* create_new_file(const char* name, int* taken) {
    char path[PATH_MAX];
    resolve(name, path, sizeof path);
    *taken = 0;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, new_file_mode());
    if (fd < 0) {
        *taken = errno == EEXIST;
        return nullptr;
    }
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

// The build's work file, where the file system allows it, has no name
// until it is complete (O_TMPFILE): a build that ends in any way, a
// SIGKILL included, leaves nothing behind. It takes the name it was made
// for only at replace_file, through a second descriptor (the build closes
// its stream first), and then the output's name.
namespace {

int g_unnamed_fd = -1;
// The name of the last work file made unnamed; it stays after the file
// is gone, so that a later delete_file of that name leaves alone a file
// that another build has given it.
char g_unnamed_path[PATH_MAX];

bool is_unnamed_work(const char* path) {
    return g_unnamed_path[0] != 0 && strcmp(path, g_unnamed_path) == 0;
}

void drop_unnamed_work() {
    if (g_unnamed_fd >= 0) close(g_unnamed_fd);
    g_unnamed_fd = -1;
}

// Gives the unnamed file the name path, or path followed by .1, .2 and on
// when a file took that name meanwhile; the name given goes to *linked.
bool name_unnamed_work(const char* path, char* linked, size_t linked_size) {
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", g_unnamed_fd);
    for (int n = 0; n < 1000; n++) {
        if (n == 0)
            snprintf(linked, linked_size, "%s", path);
        else
            snprintf(linked, linked_size, "%s.%d", path, n);
        if (linkat(AT_FDCWD, proc, AT_FDCWD, linked, AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno == EEXIST) continue;
        // Without /proc, the descriptor itself (which takes a capability).
        if (errno == ENOENT && linkat(g_unnamed_fd, "", AT_FDCWD, linked, AT_EMPTY_PATH) == 0)
            return true;
        return false;
    }
    return false;
}

// The folder a path names its file in: "." for a bare name.
std::string folder_of(const char* path) {
    std::string folder(path);
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return ".";
    folder.resize(slash == 0 ? 1 : slash);
    return folder;
}

}  // namespace

FILE* create_unnamed_file(const char* name, int* taken, bool* unnamed) {
    char path[PATH_MAX];
    resolve(name, path, sizeof path);
    *taken = 0;
    *unnamed = false;
    struct stat st;
    if (lstat(path, &st) == 0 || errno != ENOENT) {
        *taken = 1;
        return nullptr;
    }
    std::string folder = folder_of(path);
    drop_unnamed_work();
    g_unnamed_path[0] = 0;
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, new_file_mode());
    if (fd < 0) {
        // A file system without unnamed files: a named one, made in one
        // step that tells whether the name was free.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return create_new_file(name, taken);
        return nullptr;
    }
    g_unnamed_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* file = g_unnamed_fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        close(fd);
        drop_unnamed_work();
        return nullptr;
    }
    snprintf(g_unnamed_path, sizeof g_unnamed_path, "%s", path);
    *unnamed = true;
    return file;
}

int32_t work_name_limit() { return INT32_MAX; }

int output_writable(const char* name) {
    char path[PATH_MAX];
    resolve(name, path, sizeof path);
    // An existing file must allow writing; a link that leads nowhere is
    // replaced by the new file, as a new name would be.
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode) || access(path, W_OK) != 0) return 0;
    } else if (lstat(path, &st) != 0 && errno != ENOENT) {
        return 0;
    }
    // The folder takes the new file and the rename.
    std::string folder = folder_of(path);
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

int delete_file(const char* name) {
    char path[PATH_MAX];
    resolve(name, path, sizeof path);
    // An unnamed work file has gone with its descriptors; a file of its
    // name is another program's.
    if (is_unnamed_work(path)) {
        drop_unnamed_work();
        g_unnamed_path[0] = 0;
        return 0;
    }
    return remove(path);
}

int replace_file(const char* work, const char* target) {
    char from[PATH_MAX];
    char to[PATH_MAX];
    resolve(work, from, sizeof from);
    resolve(target, to, sizeof to);
    if (is_unnamed_work(from)) {
        if (g_unnamed_fd < 0) return -1;
        // No signal comes between the name and the rename.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before);
        char linked[PATH_MAX + 16];
        bool done = name_unnamed_work(from, linked, sizeof linked);
        drop_unnamed_work();
        if (done && rename(linked, to) != 0) {
            unlink(linked);
            done = false;
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (!done) return -1;
    } else if (rename(from, to) != 0) {
        return -1;
    }
    linuxopt::built(to);
    return 0;
}

int same_file(const char* a, const char* b) {
    char path_a[PATH_MAX];
    char path_b[PATH_MAX];
    resolve(a, path_a, sizeof path_a);
    resolve(b, path_b, sizeof path_b);
    struct stat sa;
    struct stat sb;
    if (stat(path_a, &sa) != 0 || stat(path_b, &sb) != 0) return 0;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void host_path(const char* name, char* out, size_t out_size) { resolve(name, out, out_size); }

const char* own_program_path(const char*) {
    // --show FILE: that file's pictures take the place of our own.
    if (linuxopt::show_file() != nullptr) return linuxopt::show_file();
    // The real path of the running file. One too long for the program's
    // field of OWN_PATH_SIZE bytes is handed over in its short form, which
    // opens the same file.
    static char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || n >= OWN_PATH_SIZE) return "/proc/self/exe";
    path[n] = 0;
    return path;
}
