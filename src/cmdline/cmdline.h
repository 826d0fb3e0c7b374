// Command line of both roles, the file-name rules and list files.
#ifndef VUEPAK_CMDLINE_H
#define VUEPAK_CMDLINE_H

#include <stdint.h>

#define OUTPUT_NAME_MAX 99
#define FILE_NAME_MAX 69

extern char output_name[OUTPUT_NAME_MAX + 1];
extern const char usage_text[];

void parse_command_line(int argc, char** argv);
void parse_list_file(const char* list_name);

// String helpers. Each writes its result into out (room for out_size bytes
// including the NUL, never more) and returns out.
char* upper_copy(char* out, int out_size, const char* text);
char* substring(char* out, int out_size, const char* text, int start,
                int length);
// Applies the dot rule in place; name has room for name_size bytes. Returns
// name, or a null pointer when the result would not fit.
char* default_extension(char* name, int name_size, const char* extension,
                        bool force);

#endif
