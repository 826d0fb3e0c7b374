// Buffered file streams and formatted output of the real-mode runtime.
#ifndef VUEPAK_DOS_STDIO_H
#define VUEPAK_DOS_STDIO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The struct is only named here, so code that includes this header can hold a FILE pointer but
// cannot size, copy or look into a stream.
typedef struct DosFile FILE;

#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2
#define BUFSIZ 512
#define FOPEN_MAX 8

FILE* fopen(const char* name, const char* mode);
int fclose(FILE* stream);
size_t fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
int fseek(FILE* stream, long offset, int whence);
long ftell(FILE* stream);
void rewind(FILE* stream);
char* fgets(char* line, int size, FILE* stream);
int fgetc(FILE* stream);
int setvbuf(FILE* stream, char* buffer, int kind, size_t size);
int remove(const char* name);
// The attribute has the compiler check the values against the format: here parameter 1, with
// values from 2 on; in sprintf 2 and 3, after the buffer.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int sprintf(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif
