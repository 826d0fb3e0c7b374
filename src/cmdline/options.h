// Shared by the command-line and list-file parsers.
#ifndef VUEPAK_OPTIONS_H
#define VUEPAK_OPTIONS_H

#include <stdint.h>

// Room for one upper-cased argument or list-file word.
#define WORD_MAX 128

// True when the upper-cased word begins with the option's text; *value then
// points at the characters after it.
bool option_matches(const char* upper_word, const char* option, const char** value);

// The value text as a decimal integer: leading white space, an optional sign,
// digits up to the first other character (0 when there are none), kept as
// the low 16 bits.
int16_t option_value(const char* text);

// Space, tab, line feed, vertical tab, form feed, carriage return.
bool is_white_space(char c);

// A /MODE= value limited to 0..5.
int16_t clamp_mode(int16_t value);

// A /DELAY= value: seconds, with at most two decimals, from 0 to 86400.
// True with the value in hundredths of a second in *hundredths; false when
// the text is no such number.
bool delay_value(const char* text, int32_t* hundredths);

// Upper-case a picture name, give it ".GIF" when it has no extension, and
// keep its first 69 characters in the record field.
void set_picture_name(char* field, const char* name);

// The names of picture index, however long (the record keeps the first 69
// characters only), with ".GIF" when the name has no extension: the
// upper-cased name that the report and the messages show, and the name as
// given, which the picture is opened by (where names are case-blind, one
// that matches it exactly wins). Without one kept, the record's name.
void keep_whole_name(int16_t index, const char* name);
const char* picture_name(int16_t index);
const char* picture_open_name(int16_t index);
// Forgets every whole name kept.
void forget_whole_names();

#endif
