// The converter's build: writes a produced executable.
#ifndef VUEPAK_BUILDER_H
#define VUEPAK_BUILDER_H

// Writes the program output: our own program image, then for each of the
// tail.count records its picture's bytes and the record, then the tail,
// printing the banner and the report of each picture and of the output.
// The file is written under a work name and takes the name output only
// when it is complete. Returns when it is; ends the program (fatal_exit or
// fatal_exit_plain) on every failure, with no work file left behind.
void build_exe(const char* output);

#endif
