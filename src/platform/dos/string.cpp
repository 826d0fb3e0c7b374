// Memory and string functions. memmove is here as well because the
// compiler may emit calls to it for block copies.
#include <stdint.h>
#include <string.h>

extern "C" {

// Copies, fills, compares and searches byte blocks and zero-terminated strings, keeping no state
// between calls. memcpy and memset use x86 string instructions, four bytes at a time and then the
// remainder; the others are byte loops. memmove passes copies that can run upwards to memcpy, and
// strcat joins strlen and strcpy.
void* memcpy(void* to, const void* from, size_t count) {
    void* result = to;
    uint32_t n = count >> 2;
    uint32_t rest = count & 3;
    // The first rep leaves ecx at zero, so the remainder is loaded for the second: 11 bytes go as
    // 2 dwords, then 3 bytes.
    asm volatile("cld\n\trep movsl\n\tmovl %3, %%ecx\n\trep movsb"
                 : "+D"(to), "+S"(from), "+c"(n)
                 : "r"(rest)
                 : "memory");
    return result;
}

void* memmove(void* to, const void* from, size_t count) {
    unsigned char* d = (unsigned char*)to;
    const unsigned char* s = (const unsigned char*)from;
    // An upward copy reads overlapping source bytes before overwriting them when d is below s;
    // otherwise the copy must run from the end.
    if (d <= s || d >= s + count) return memcpy(to, from, count);
    while (count) {
        --count;
        d[count] = s[count];
    }
    return to;
}

void* memset(void* to, int value, size_t count) {
    void* result = to;
    uint32_t n = count >> 2;
    uint32_t rest = count & 3;
    // The cast drops the upper bits before the byte is repeated: 0x1AB fills with 0xABABABAB.
    asm volatile("cld\n\trep stosl\n\tmovl %3, %%ecx\n\trep stosb"
                 : "+D"(to), "+c"(n)
                 : "a"((uint8_t)value * 0x01010101u), "r"(rest)
                 : "memory");
    return result;
}

void* memchr(const void* from, int value, size_t count) {
    if (count == 0) return 0;
    const void* p = from;
    uint32_t n = count;
    bool found;
    asm volatile("cld\n\trepne scasb"
                 : "+D"(p), "+c"(n), "=@ccz"(found)
                 : "a"((uint8_t)value)
                 : "memory");
    return found ? (void*)((const unsigned char*)p - 1) : 0;
}

int memcmp(const void* a, const void* b, size_t count) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (size_t i = 0; i < count; ++i) {
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    }
    return 0;
}

int strcmp(const char* a, const char* b) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    // Testing *p alone is enough, since an equal *q ends there too.
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return (int)*p - (int)*q;
}

int strncmp(const char* a, const char* b, size_t count) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (; count; --count, ++p, ++q) {
        if (*p != *q) return (int)*p - (int)*q;
        if (!*p) return 0;
    }
    return 0;
}

size_t strlen(const char* text) {
    const char* p = text;
    while (*p) ++p;
    return (size_t)(p - text);
}

char* strcpy(char* to, const char* from) {
    char* d = to;
    while ((*d++ = *from++) != 0) {
    }
    return to;
}

char* strncpy(char* to, const char* from, size_t count) {
    size_t i = 0;
    for (; i < count && from[i]; ++i) to[i] = from[i];
    // Pads with zeros; a source of count or more characters leaves no terminator.
    for (; i < count; ++i) to[i] = 0;
    return to;
}

char* strchr(const char* text, int c) {
    char ch = (char)c;
    for (;; ++text) {
        // Matching before the end test lets c == 0 find the terminator.
        if (*text == ch) return (char*)text;
        if (!*text) return 0;
    }
}

char* strrchr(const char* text, int c) {
    char ch = (char)c;
    const char* found = 0;
    for (;; ++text) {
        if (*text == ch) found = text;
        if (!*text) return (char*)found;
    }
}

char* strcat(char* to, const char* from) {
    strcpy(to + strlen(to), from);
    return to;
}

}  // extern "C"
