// The decoder's results in words.
#include "gif/gif.h"

const char* gif_result_text(GifResult result) {
    switch (result) {
    case GIF_OK: return "no error";
    case GIF_CANNOT_OPEN: return "cannot open the file";
    case GIF_NO_MEMORY: return "out of memory";
    case GIF_DAMAGED: return "damaged data";
    case GIF_NOT_GIF: return "not a GIF";
    }
    return "unknown result";
}
