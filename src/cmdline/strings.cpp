// The string helpers of the command line: copies, case, the dot rule and
// the parts of a path.
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"

// The casts matter where char is signed: bytes from 80h up would otherwise be negative and count
// as below 20h.
static bool is_control(char c) { return (uint8_t)c < 0x20 || (uint8_t)c == 0x7F; }

// Each byte is read before it is written, so out may be text itself, as the list parser uses it.
// Only a to z change.
char* upper_copy(char* out, int out_size, const char* text) {
    int i = 0;
    for (; text[i] != 0 && i < out_size - 1; i++) {
        char c = text[i];
        out[i] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    }
    out[i] = 0;
    return out;
}

// start counts from 1: "PICTURE" with start 3 and length 10 has 5 characters left and gives
// "CTURE". A start outside the text gives an empty string.
char* substring(char* out, int out_size, const char* text, int start, int length) {
    int n = 0;
    int text_length = (int)strlen(text);
    if (start >= 1 && start <= text_length) {
        const char* from = text + start - 1;
        int left = text_length - (start - 1);
        n = length < left ? length : left;
        if (n < 0) n = 0;
        if (n > out_size - 1) n = out_size - 1;
        memcpy(out, from, (size_t)n);
    }
    out[n] = 0;
    return out;
}

// The result points into name, and is empty when name ends in a separator.
char* last_name_part(char* name) {
    char* part = name;
    for (char* p = name; *p != 0; p++)
        if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
    return part;
}

bool names_folder_only(const char* name) {
    const char* part = last_name_part(const_cast<char*>(name));
    return part[0] == 0 || strcmp(part, ".") == 0 || strcmp(part, "..") == 0;
}

char* default_extension(char* whole, int whole_size, const char* extension, bool force) {
    // The rule looks at the last part of a path only.
    char* name = last_name_part(whole);
    int name_size = whole_size - (int)(name - whole);
    char* first = strchr(name, '.');
    char* last = strrchr(name, '.');
    // Without a dot the extension is appended. A single dot keeps the name as it is unless force
    // is set, when "A.GIF" becomes "A.EXE". With more dots the text from the last one is replaced,
    // so "A.B.C" becomes "A.B.EXE", but "A..B" has its only two dots side by side and becomes
    // "A..B.EXE".
    char* end;
    if (first == 0)
        end = name + strlen(name);
    else if (first == last && !force)
        return whole;
    else if (last == first + 1)
        end = name + strlen(name);
    else
        end = last;
    // Tested before anything is written, so a refused name stays unchanged.
    if ((int)(end - name) + (int)strlen(extension) > name_size - 1) return 0;
    strcpy(end, extension);
    return whole;
}

char* printable_copy(const char* name) {
    size_t length = 0;
    for (const char* p = name; *p != 0; p++) length += is_control(*p) ? 4 : 1;
    char* copy = (char*)malloc(length + 1);
    if (copy == 0) return 0;
    static const char digits[] = "0123456789ABCDEF";
    char* out = copy;
    for (const char* p = name; *p != 0; p++) {
        uint8_t c = (uint8_t)*p;
        if (is_control(*p)) {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = digits[c >> 4];
            *out++ = digits[c & 15];
        } else {
            *out++ = (char)c;
        }
    }
    *out = 0;
    return copy;
}
