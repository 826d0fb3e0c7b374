// The fuzz harnesses' shared machinery: guarded runs, scratch files, keys.
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "container/container.h"
#include "driver/driver.h"
#include "gif/gif_decoder.h"
#include "platform/platform.h"
#include "svga/svga.h"

extern "C" {
[[noreturn]] void __real_exit(int code);
FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fdopen(int fd, const char* mode);
FILE* __real_fopencookie(void* cookie, const char* mode, cookie_io_functions_t functions);
int __real_fclose(FILE* file);
// own_program_path() is a C++ function: the linker wraps its mangled name.
const char* __real__Z16own_program_pathPKc(const char* argv0);
// key_waiting() and key_read().
int16_t __real__Z11key_waitingv();
int16_t __real__Z8key_readv();
}

namespace {

bool guarded;
jmp_buf come_back;
int exit_code;
const char* program_path;
const int16_t* keys;
int key_index;

// Streams opened while a run is guarded, in the order of opening.
const int kMaxStreams = 64;
FILE* streams[kMaxStreams];
int stream_count;

FILE* track(FILE* file)
{
    if (file != nullptr && guarded) {
        if (stream_count == kMaxStreams) {
            fprintf(stderr, "fuzz harness: more than %d streams open\n", kMaxStreams);
            abort();
        }
        streams[stream_count++] = file;
    }
    return file;
}

void untrack(FILE* file)
{
    for (int i = 0; i < stream_count; i++) {
        if (streams[i] == file) {
            // Closes the gap and keeps the order of opening, which the cleanup in run_guarded()
            // depends on.
            memmove(&streams[i], &streams[i + 1], sizeof streams[0] * (size_t)(stream_count - i - 1));
            stream_count--;
            return;
        }
    }
}

}  // namespace

extern "C" {

void __wrap_exit(int code)
{
    if (!guarded)
        __real_exit(code);
    exit_code = code;
    // Exit handlers do not run on this path, so the scratch folder stays for the next input.
    longjmp(come_back, 1);
}

FILE* __wrap_fopen(const char* path, const char* mode)
{
    return track(__real_fopen(path, mode));
}

FILE* __wrap_fdopen(int fd, const char* mode)
{
    return track(__real_fdopen(fd, mode));
}

FILE* __wrap_fopencookie(void* cookie, const char* mode, cookie_io_functions_t functions)
{
    return track(__real_fopencookie(cookie, mode, functions));
}

int __wrap_fclose(FILE* file)
{
    untrack(file);
    return __real_fclose(file);
}

const char* __wrap__Z16own_program_pathPKc(const char* argv0)
{
    return program_path != nullptr ? program_path : __real__Z16own_program_pathPKc(argv0);
}

int16_t __wrap__Z11key_waitingv()
{
    if (!guarded || keys == nullptr)
        return __real__Z11key_waitingv();
    // The list must end with a negative number. The index never moves past it, so either key
    // function ends the run with code 3.
    if (keys[key_index] < 0)
        __wrap_exit(3);
    return 1;
}

int16_t __wrap__Z8key_readv()
{
    if (!guarded || keys == nullptr)
        return __real__Z8key_readv();
    if (keys[key_index] < 0)
        __wrap_exit(3);
    return keys[key_index++];
}

// Animations run their frames without waiting, one play each.
int16_t __wrap__Z11frame_shownv()
{
    return 0;
}

}  // extern "C"

namespace fuzz {

void set_keys(const int16_t* list)
{
    keys = list;
}

int run_guarded(void (*body)(void*), void* context)
{
    stream_count = 0;
    key_index = 0;
    // Stays -1 when the body returns without calling exit.
    exit_code = -1;
    guarded = true;
    // A jump from __wrap_exit() arrives here with 1 and skips the body, so both endings share the
    // cleanup below.
    if (setjmp(come_back) == 0)
        body(context);
    fflush(stdout);
    // Streams opened later close first: a text stream closes the binary
    // stream beneath it itself.
    while (stream_count > 0)
        __wrap_fclose(streams[stream_count - 1]);
    guarded = false;
    return exit_code;
}

int run_program(void (*body)(void*), void* context)
{
    saved_text_mode = 3;
    is_viewer = 0;
    graphics_active = 0;
    records = nullptr;
    own_file = nullptr;
    int code = run_guarded(body, context);
    // An exit inside a decode (the keys ran out during an animation) skips
    // the decoder's own release: a process would end there, the harness
    // goes on. A decode that finished has released everything already.
    GifAnimation* a = &gif_decoder.anim;
    if (a->hold_block) block_free(a->hold_block);
    if (a->save_block) block_free(a->save_block);
    free(a->loaded);
    memset(a, 0, sizeof *a);
    free(gif_decoder.stream_buffer);
    free(gif_decoder.code_table);
    gif_decoder.stream = nullptr;
    gif_decoder.stream_buffer = nullptr;
    gif_decoder.in_pos = gif_decoder.in_end = nullptr;
    gif_decoder.code_table = nullptr;
    free(records);
    records = nullptr;
    own_file = nullptr;
    return code;
}

void set_program_path(const char* path)
{
    program_path = path;
}

namespace {

char folder[256];

void remove_scratch()
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        char path[600];
        snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        // Only plain files go; a subfolder would stay and make the rmdir() below fail.
        unlink(path);
    }
    closedir(dir);
    rmdir(folder);
}

}  // namespace

const char* scratch_folder()
{
    // An empty name means no folder yet: the first call makes it, and later calls return the same
    // one.
    if (folder[0] == 0) {
        const char* base = getenv("TMPDIR");
        snprintf(folder, sizeof folder, "%s/vuepak-fuzz-XXXXXX", base && *base ? base : "/tmp");
        if (mkdtemp(folder) == nullptr) {
            perror("fuzz harness: mkdtemp");
            abort();
        }
        atexit(remove_scratch);
    }
    return folder;
}

const char* scratch_path(const char* name, int slot)
{
    static char paths[8][512];
    // A result lasts until the next call with the same slot modulo 8: slot 9 overwrites slot 1.
    char* p = paths[slot & 7];
    snprintf(p, sizeof paths[0], "%s/%s", scratch_folder(), name);
    return p;
}

bool write_whole(const char* path, const uint8_t* data, size_t size)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        // write() may take fewer bytes than asked, so the loop goes on from there; with size 0 an
        // empty file is left.
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += (size_t)n;
    }
    return close(fd) == 0;
}

void quiet_stdout()
{
    if (getenv("VUEPAK_FUZZ_VERBOSE") != nullptr)
        return;
    // Text already buffered must reach the old output before descriptor 1 is replaced.
    fflush(stdout);
    int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) {
        dup2(fd, 1);
        close(fd);
    }
}

}  // namespace fuzz
