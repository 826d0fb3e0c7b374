/*
 * Declares the build step, which is given the output file's name.
 */
#ifndef VUEPAK_BUILDER_H
#define VUEPAK_BUILDER_H

void build_exe(const char* output);

#endif
