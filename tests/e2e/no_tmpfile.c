/* Loaded before the converter (LD_PRELOAD) by run_linux.py: open() with
   O_TMPFILE fails as on a file system without unnamed files, so that the
   named work file is what the build uses. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

static int refused(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

#define WRAP(name)                                                          \
    int name(const char* path, int flags, ...) {                            \
        static int (*real)(const char*, int, ...);                          \
        va_list args;                                                       \
        va_start(args, flags);                                              \
        int mode = va_arg(args, int);                                       \
        va_end(args);                                                       \
        if (refused(flags)) {                                               \
            errno = EOPNOTSUPP;                                             \
            return -1;                                                      \
        }                                                                   \
        if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name); \
        return real(path, flags, mode);                                     \
    }

WRAP(open)
WRAP(open64)
