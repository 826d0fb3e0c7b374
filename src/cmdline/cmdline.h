// Command line of both roles, the file-name rules and list files.
#ifndef VUEPAK_CMDLINE_H
#define VUEPAK_CMDLINE_H

#include <stdint.h>

#define FILE_NAME_MAX 69

// The output file's name, of any length; never null.
extern char* output_name;
extern const char usage_text[];

// Replaces output_name with a copy of name.
void set_output_name(const char* name);

// Reads main's arguments (argv[0] the program) into records, the tail and,
// in the converter, output_name, which it then checks can be written and
// is no input of the build. In a produced program the arguments change how
// it shows its pictures. Ends the program (fatal_exit) on a fault.
void parse_command_line(int argc, char** argv);
// Reads the list file list_name (the converter's "@" argument) into
// records and the tail; ends the program on a fault.
void parse_list_file(const char* list_name);

// String helpers. Each writes its result into out (room for out_size bytes
// including the NUL, never more) and returns out.
char* upper_copy(char* out, int out_size, const char* text);
char* substring(char* out, int out_size, const char* text, int start, int length);
// Applies the dot rule in place, to the last part of the path only; name
// has room for name_size bytes. Returns name, or a null pointer when the
// result would not fit.
char* default_extension(char* name, int name_size, const char* extension, bool force);
// The last part of a path: what follows its last '\', '/' or ':'.
char* last_name_part(char* name);
// True when the name names a folder or a drive only: it is empty, ends in
// '\', '/' or ':', or its last part is "." or "..".
bool names_folder_only(const char* name);
// A copy of name, on the heap, in which every control byte (below 20h,
// and 7Fh) reads \xHH; null without memory.
char* printable_copy(const char* name);

#endif
