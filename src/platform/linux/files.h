// Linux paths, for the Linux layer's own files.
#ifndef VUEPAK_HOST_FILES_H
#define VUEPAK_HOST_FILES_H

#include <stddef.h>

// The Linux path that an MS-DOS style name leads to (as open_file finds it).
void host_path(const char* name, char* out, size_t out_size);

#endif
