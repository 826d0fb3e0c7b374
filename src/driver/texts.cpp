// The system's texts: the table of texts.def, the banner and the usage text.
#include "driver/texts.h"

#include "cmdline/cmdline.h"
#include "driver/driver.h"

const Texts texts = {
#define TEXT(name, text) text,
#include "driver/texts.def"
#undef TEXT
};

const char banner[] = "\nVUEPAK 3.0  self-displaying GIF pictures for VGA and SVGA\n\n";

const char usage_text[] =
    "Usage:  VUEPAK [?] infilename[.GIF] [outfilename[.EXE]]\n"
    "        /mode=0,1,2,.. /autoscale /delay=s /fadein /fadeout\n"
    "  or:   VUEPAK @listfile [outfilename[.EXE]] /cycle=n /stopkey=k";
