#include <string.h>

#include "cmdline/cmdline.h"

char* upper_copy(char* out, int out_size, const char* text)
{
    int i = 0;
    for (; text[i] != 0 && i < out_size - 1; i++) {
        char c = text[i];
        out[i] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    }
    out[i] = 0;
    return out;
}

char* substring(char* out, int out_size, const char* text, int start, int length)
{
    int n = 0;
    int text_length = (int)strlen(text);
    if (start >= 1 && start <= text_length) {
        const char* from = text + start - 1;
        int left = text_length - (start - 1);
        n = length < left ? length : left;
        if (n < 0)
            n = 0;
        if (n > out_size - 1)
            n = out_size - 1;
        memcpy(out, from, (size_t)n);
    }
    out[n] = 0;
    return out;
}

char* default_extension(char* name, int name_size, const char* extension, bool force)
{
    char* first = strchr(name, '.');
    char* last = strrchr(name, '.');
    char* end;
    if (first == 0)
        end = name + strlen(name);
    else if (first == last && !force)
        return name;
    else if (last == first + 1)
        end = name + strlen(name);
    else
        end = last;
    if ((int)(end - name) + (int)strlen(extension) > name_size - 1)
        return 0;
    strcpy(end, extension);
    return name;
}
