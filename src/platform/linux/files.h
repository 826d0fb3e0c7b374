// Linux paths, for the Linux layer's own files.
#ifndef VUEPAK_HOST_FILES_H
#define VUEPAK_HOST_FILES_H

#include <stddef.h>
#include <stdio.h>

// The Linux path that an MS-DOS style name leads to (as open_file finds it).
void host_path(const char* name, char* out, size_t out_size);

// The build's work file as create_new_file makes it, but where the file
// system allows, without a name (*unnamed set) until replace_file gives it
// the name and then the target's; delete_file of the name then only drops
// it. *taken is set when a file of the name exists.
FILE* create_unnamed_file(const char* name, int* taken, bool* unnamed);

#endif
