// The system's texts, one table (texts.def) for every caller: texts.name is
// the text of TEXT(name, ...).
#ifndef VUEPAK_DRIVER_TEXTS_H
#define VUEPAK_DRIVER_TEXTS_H

// Each text is an array of its own length, so the table costs no pointers.
struct Texts {
#define TEXT(name, text) char name[sizeof text];
#include "driver/texts.def"
#undef TEXT
};

extern const Texts texts;

#endif
