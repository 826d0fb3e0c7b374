// Heap and process exit of the real-mode runtime.
#ifndef VUEPAK_DOS_STDLIB_H
#define VUEPAK_DOS_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

void* malloc(size_t size);
void* calloc(size_t count, size_t size);
void free(void* block);
void exit(int code) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#endif
