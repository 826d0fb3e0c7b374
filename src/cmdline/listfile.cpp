// List files: one picture a line with its own options, the show's options,
// and an output name.
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "cmdline/options.h"
#include "container/container.h"
#include "driver/driver.h"
#include "driver/texts.h"
#include "platform/platform.h"

#define WORDS_PER_LINE 8

// word: as written in the list file; it may be upper-cased in place.
static void apply_word(char* word, int16_t index) {
    bool stored = index < tail.count;
    if (word[0] == '/' && path_word(word) == 0) {
        upper_copy(word, (int)strlen(word) + 1, word);
        const char* value;
        if (option_matches(word, "/MODE=", &value)) {
            if (stored) records[index].mode = clamp_mode(option_value(value));
        } else if (option_matches(word, "/AUTOSCALE", &value)) {
            if (stored) records[index].autoscale = 1;
        } else if (option_matches(word, "/DELAY=", &value)) {
            int32_t hundredths;
            if (!delay_value(value, &hundredths)) fatal_exit(texts.invalid_delay);
            if (stored) records[index].delay = hundredths;
        } else if (option_matches(word, "/FADEIN", &value)) {
            if (stored) records[index].fade_in = 1;
        } else if (option_matches(word, "/FADEOUT", &value)) {
            if (stored) records[index].fade_out = 1;
        } else {
            fatal_exit(usage_text);
        }
    } else if (stored) {
        set_picture_name(records[index].file_name, word);
        keep_whole_name(index, word);
    }
}

static void apply_line(char* line, int16_t index) {
    char* p = line;
    for (int words = 0; words < WORDS_PER_LINE; words++) {
        while (*p != 0 && is_white_space(*p)) p++;
        if (*p == 0) break;
        char* word = p;
        while (*p != 0 && !is_white_space(*p)) p++;
        // Noted before the NUL overwrites the separator; at the end of the text, p++ would step
        // past the terminator.
        bool more = *p != 0;
        *p = 0;
        apply_word(word, index);
        if (!more) break;
        p++;
    }
}

// The line buffer: pieces of the platform's limit, or whole lines.
static char* line;
static size_t line_size;

// Reads the next line, or the next piece of one; false at the end.
static bool next_line(FILE* list) {
    int16_t limit = list_line_limit();
    size_t want = limit > 0 ? (size_t)limit + 1 : 128;
    if (line_size < want) {
        free(line);
        line = (char*)malloc(want);
        line_size = line == 0 ? 0 : want;
        if (line == 0) fatal_exit(texts.out_of_memory);
    }
    if (limit > 0) return fgets(line, limit + 1, list) != 0;
    size_t used = 0;
    for (;;) {
        if (fgets(line + used, (int)(line_size - used), list) == 0) return used > 0;
        used += strlen(line + used);
        if (used > 0 && line[used - 1] == '\n') return true;
        if (used + 1 < line_size) return true;  // the last line, without a line end
        char* grown = (char*)malloc(line_size * 2);
        if (grown == 0) fatal_exit(texts.out_of_memory);
        memcpy(grown, line, used + 1);
        free(line);
        line = grown;
        line_size *= 2;
    }
}

void parse_list_file(const char* list_name) {
    FILE* list = open_file(list_name, "r");
    if (list == 0) fatal_exit(usage_text);

    tail.count = 0;
    tail.stop_key = 27;
    tail.cycle = 0;
    tail.keep_screen = 0;

    int16_t lines = 0;
    while (next_line(list)) {
        const char* p = line;
        while (*p == ' ') p++;
        if (*p != 0 && lines < 32767) lines++;
    }
    tail.count = lines > MAX_PICTURES ? (int16_t)MAX_PICTURES : lines;

    free(records);
    records = 0;
    if (tail.count > 0) records = (PictureRecord*)calloc((size_t)tail.count, sizeof(PictureRecord));
    if (records == 0) fatal_exit(texts.out_of_memory);
    reset_records();

    rewind(list);
    int16_t index = 0;
    while (next_line(list)) {
        apply_line(line, index);
        if (index < 32767) index++;
    }
    fclose(list);
    free(line);
    line = 0;
    line_size = 0;

    set_output_name(list_name);
}
