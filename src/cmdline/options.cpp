// The options that the command line and list files share, and the names of
// the pictures as shown and as opened.
#include "cmdline/options.h"

#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "container/container.h"
#include "driver/driver.h"
#include "driver/texts.h"
#include "viewer/viewer.h"

static char* whole_names[MAX_PICTURES];  // upper-cased, as shown
static char* open_names[MAX_PICTURES];   // as given, as opened

// Only the beginning is compared, so "/MODE=3" matches "/MODE=" and leaves value at "3", while
// text after an option without a value is ignored. value points into upper_word and lives no
// longer than it.
bool option_matches(const char* upper_word, const char* option, const char** value) {
    size_t n = strlen(option);
    char head[WORD_MAX];
    substring(head, sizeof head, upper_word, 1, (int)n);
    if (strcmp(head, option) != 0) return false;
    *value = upper_word + n;
    return true;
}

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int16_t option_value(const char* text) {
    while (is_white_space(*text)) text++;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Unsigned arithmetic wraps at 16 bits: "70000" gives 4464 and "65535" gives -1.
    uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        value = (uint16_t)(value * 10u + (uint16_t)(*text - '0'));
    if (negative) value = (uint16_t)(0u - value);
    return (int16_t)value;
}

// Negative input becomes 0, so no option can bring back the -1 that reset_records stores.
int16_t clamp_mode(int16_t value) {
    if (value <= 0) return 0;
    if (value > 5) return 5;
    return value;
}

bool delay_value(const char* text, int32_t* hundredths) {
    // Past 86400 the whole seconds stop growing: the value is refused anyway.
    int32_t seconds = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; text++, digits++)
        if (seconds <= 86400) seconds = seconds * 10 + (*text - '0');
    int32_t part = 0;
    int decimals = 0;
    if (*text == '.') {
        for (text++; *text >= '0' && *text <= '9'; text++, decimals++) {
            if (decimals == 2) return false;
            part = part * 10 + (*text - '0');
        }
    }
    if (*text != 0 || digits + decimals == 0) return false;
    if (decimals == 1) part *= 10;
    int32_t value = seconds * 100 + part;
    if (value > DELAY_LIMIT) return false;
    *hundredths = value;
    return true;
}

// name may be field itself, as parse_command_line passes it: the text is copied to work before the
// field is cleared.
void set_picture_name(char* field, const char* name) {
    char work[WORD_MAX + 8];
    upper_copy(work, WORD_MAX, name);
    default_extension(work, sizeof work, ".GIF", false);
    memset(field, 0, FILE_NAME_MAX + 1);
    // At most 69 of the 70 bytes are filled, so the cleared last byte ends the name.
    memcpy(field, work, strlen(work) < FILE_NAME_MAX ? strlen(work) : FILE_NAME_MAX);
}

// The name with ".GIF" when it has none, on the heap.
static char* with_extension(const char* name, bool upper) {
    size_t length = strlen(name);
    char* whole = (char*)malloc(length + 5);  // room for ".GIF"
    if (whole == 0) fatal_exit(texts.out_of_memory);
    if (upper)
        upper_copy(whole, (int)length + 1, name);
    else
        memcpy(whole, name, length + 1);
    default_extension(whole, (int)length + 5, ".GIF", false);
    return whole;
}

// The old copies are freed first, so name must not point at one of them.
void keep_whole_name(int16_t index, const char* name) {
    if (index < 0 || index >= MAX_PICTURES) return;
    free(whole_names[index]);
    free(open_names[index]);
    whole_names[index] = with_extension(name, true);
    open_names[index] = with_extension(name, false);
}

void forget_whole_names() {
    for (int16_t i = 0; i < MAX_PICTURES; i++) {
        free(whole_names[i]);
        free(open_names[i]);
        // Null marks the slot as empty, for the lookups and for the next free.
        whole_names[i] = 0;
        open_names[i] = 0;
    }
}

const char* picture_name(int16_t index) {
    if (index >= 0 && index < MAX_PICTURES && whole_names[index] != 0) return whole_names[index];
    // Reads records directly, so without a whole name the index must lie within that array.
    return records[index].file_name;
}

const char* picture_open_name(int16_t index) {
    if (index >= 0 && index < MAX_PICTURES && open_names[index] != 0) return open_names[index];
    return picture_name(index);
}
