// Buffered file streams over MS-DOS handles, and formatted output.
//
// A stream's buffer holds the file bytes from `base` on. Reading, it holds
// `len` bytes read ahead (the DOS file pointer stands at base + len) and the
// next byte is buf[pos]; writing, it holds `pos` bytes still to be written
// at base (the DOS pointer stands at base). Idle, it is empty and the DOS
// pointer stands at base. Text mode ("r") reads CR LF as LF, nothing else.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dosrt.h"

// Keeps a fixed table of file streams, each with one buffer that serves either reading or writing,
// over INT 21h handle calls, and formats text for printf and sprintf. Reads and writes pass
// through start_reading or start_writing, which settle the other direction first; refill and flush
// then move whole buffers, while large requests in fread and fwrite bypass them. Written bytes may
// stay in memory until flush runs, so a stream must reach fclose, or dos_close_all_files at exit,
// for its last bytes to land. The formatter uses no stream: its Sink writes to a string or to
// handle 1.
enum : uint8_t {
    FLAG_READ = 1,
    FLAG_WRITE = 2,
    FLAG_TEXT = 4,
    FLAG_EOF = 8,
    FLAG_ERROR = 16,
    FLAG_OWN_BUFFER = 32,
};

// The state decides what pos and len mean, so code that changes it must leave base, pos, len and
// the DOS pointer in agreement with the new state.
enum : uint8_t { STATE_IDLE, STATE_READING, STATE_WRITING };

// buf points to a malloc block, to a caller's buffer or to the stream's own `one`; only the first
// carries FLAG_OWN_BUFFER and is freed here. Because buf may point into the struct itself, a
// DosFile must not be copied or moved.
struct DosFile {
    int16_t handle;  // -1: slot free
    uint8_t flags;
    uint8_t state;
    char* buf;
    uint16_t size;
    uint16_t pos;
    uint16_t len;
    int32_t base;
    char one;  // the buffer of an unbuffered stream
};

namespace {

DosFile files[FOPEN_MAX];
// The table starts out zeroed, and 0 is a valid DOS handle, so no slot counts as free until
// init_files has stored -1 in each.
bool files_ready;

void init_files() {
    if (files_ready) return;
    for (int i = 0; i < FOPEN_MAX; ++i) files[i].handle = -1;
    files_ready = true;
}

// Returns the byte count, 0 at the end of the file. The count is at most 65535 in a 32-bit result,
// so it cannot be confused with -1.
int32_t dos_read(uint16_t handle, void* data, uint16_t count) {
    DosRegs r = {0x3F00, handle, count, data_offset(data), 0, 0};
    if (dos_int21(&r)) return -1;
    return (int32_t)r.ax;
}

// Moves the DOS file pointer; returns the new position, -1 on error.
int32_t dos_seek(uint16_t handle, int32_t offset, uint8_t whence) {
    // DOS takes the offset as two words, CX high and DX low: 0x12345 goes in as 1 and 0x2345, and
    // the new position comes back the same way in DX:AX. The SEEK_ constants are passed on as the
    // DOS origin codes.
    uint32_t o = (uint32_t)offset;
    DosRegs r = {(uint32_t)(0x4200 | whence), handle, o >> 16, o & 0xFFFF, 0, 0};
    if (dos_int21(&r)) return -1;
    return (int32_t)((r.dx << 16) | r.ax);
}

bool dos_close(uint16_t handle) {
    DosRegs r = {0x3E00, handle, 0, 0, 0, 0};
    return dos_int21(&r) == 0;
}

// Writes out what a writing stream holds; the stream becomes idle.
bool flush(FILE* f) {
    if (f->state != STATE_WRITING) return true;
    bool ok = true;
    // A DOS write of zero bytes is not a no-op: it cuts or extends the file at the current
    // pointer. An empty buffer must therefore not reach dos_write.
    if (f->pos) {
        int32_t n = dos_write((uint16_t)f->handle, f->buf, f->pos);
        // DOS reports a full disk as a short count without an error, so the count itself is
        // compared. base still advances by what was written, to stay level with the DOS pointer.
        if (n != f->pos) {
            ok = false;
            f->flags |= FLAG_ERROR;
        }
        if (n > 0) f->base += n;
    }
    f->pos = f->len = 0;
    f->state = STATE_IDLE;
    return ok;
}

// Makes the stream ready for reading.
bool start_reading(FILE* f) {
    if (!(f->flags & FLAG_READ)) return false;
    // Pending bytes go out first, since reading reuses the same buffer and must begin at the DOS
    // pointer that the write leaves behind.
    if (f->state == STATE_WRITING && !flush(f)) return false;
    if (f->state == STATE_IDLE) {
        f->pos = f->len = 0;
        f->state = STATE_READING;
    }
    return true;
}

// Makes the stream ready for writing at its logical position.
bool start_writing(FILE* f) {
    if (!(f->flags & FLAG_WRITE)) return false;
    if (f->state == STATE_READING) {
        // Read-ahead has moved the DOS pointer beyond what the caller consumed. With base 1000,
        // len 512 and pos 100 it stands at 1512, and the seek brings it back to 1100. When all of
        // the buffer was consumed, the pointer is already right and no seek is made.
        int32_t here = f->base + f->pos;
        if (f->pos != f->len && dos_seek((uint16_t)f->handle, here, SEEK_SET) < 0) {
            f->flags |= FLAG_ERROR;
            return false;
        }
        f->base = here;
        f->pos = f->len = 0;
        f->state = STATE_IDLE;
    }
    f->state = STATE_WRITING;
    return true;
}

// Reads the next buffer; false at the end of the file or on an error.
bool refill(FILE* f) {
    // Call this only when pos equals len: the whole old buffer is counted as consumed, and unread
    // bytes would be skipped.
    f->base += f->len;
    f->pos = f->len = 0;
    int32_t n = dos_read((uint16_t)f->handle, f->buf, f->size);
    if (n < 0) {
        f->flags |= FLAG_ERROR;
        return false;
    }
    if (n == 0) {
        f->flags |= FLAG_EOF;
        return false;
    }
    f->len = (uint16_t)n;
    return true;
}

int raw_getc(FILE* f) {
    if (f->pos == f->len && !refill(f)) return EOF;
    return (unsigned char)f->buf[f->pos++];
}

}  // namespace

// Called by exit, so that buffered output is written before the program ends. Without the
// files_ready test, a program that opened no file would have its zeroed slots taken for open
// streams on handle 0.
void dos_close_all_files() {
    if (!files_ready) return;
    for (int i = 0; i < FOPEN_MAX; ++i) {
        if (files[i].handle >= 0) fclose(&files[i]);
    }
}

// The DOS error code of the latest open that DOS refused, which create_new_file compares with 50h.
// A mode that is not known or a full table also makes fopen return null, but leaves this value as
// it was.
uint16_t dos_open_error;

extern "C" {

FILE* fopen(const char* name, const char* mode) {
    init_files();
    uint8_t flags;
    if (strcmp(mode, "rb") == 0) {
        flags = FLAG_READ;
    } else if (strcmp(mode, "r") == 0) {
        flags = FLAG_READ | FLAG_TEXT;
    } else if (strcmp(mode, "wb") == 0 || strcmp(mode, "w") == 0 || strcmp(mode, "wbx") == 0) {
        // "w" gets no FLAG_TEXT: LF is written as it is, with no CR added.
        flags = FLAG_WRITE;
    } else if (strcmp(mode, "r+b") == 0 || strcmp(mode, "rb+") == 0) {
        flags = FLAG_READ | FLAG_WRITE;
    } else {
        return 0;
    }
    // The slot is found before DOS is called, so a full table cannot leave an opened handle
    // without an owner. The slot stays free until its handle is stored, so a refused open needs no
    // undoing.
    FILE* f = 0;
    for (int i = 0; i < FOPEN_MAX; ++i) {
        if (files[i].handle < 0) {
            f = &files[i];
            break;
        }
    }
    if (!f) return 0;
    DosRegs r = {0, 0, 0, data_offset(name), 0, 0};
    if (flags == FLAG_WRITE) {
        // "wbx": create a new file only (AH=5Bh); else create or truncate.
        r.ax = mode[2] == 'x' ? 0x5B00 : 0x3C00;  // normal attributes
    } else {
        // Neither call creates a file, so "r+b" needs an existing one and keeps its contents.
        r.ax = (flags & FLAG_WRITE) ? 0x3D02 : 0x3D00;
    }
    if (dos_int21(&r)) {
        dos_open_error = (uint16_t)r.ax;
        return 0;
    }
    f->handle = (int16_t)r.ax;
    f->flags = flags;
    f->state = STATE_IDLE;
    f->pos = f->len = 0;
    f->base = 0;
    f->buf = (char*)malloc(BUFSIZ);
    // Lack of memory does not fail the open: the stream runs on its one-byte buffer, slower but
    // with the same logic.
    if (f->buf) {
        f->size = BUFSIZ;
        f->flags |= FLAG_OWN_BUFFER;
    } else {
        f->buf = &f->one;
        f->size = 1;
    }
    return f;
}

int fclose(FILE* f) {
    if (!f || f->handle < 0) return EOF;
    // A failed flush does not stop the close: the handle, the buffer and the slot are released in
    // any case, and only the result tells of the lost data.
    bool ok = flush(f);
    if (!dos_close((uint16_t)f->handle)) ok = false;
    if (f->flags & FLAG_OWN_BUFFER) free(f->buf);
    f->handle = -1;
    return ok ? 0 : EOF;
}

// Accepted only while the stream is idle at position 0, when the buffer holds nothing that a swap
// could lose. Line buffering is treated as full buffering. A caller's buffer must stay valid until
// the stream is closed or given another.
int setvbuf(FILE* f, char* buffer, int kind, size_t size) {
    if (!f || f->handle < 0 || f->state != STATE_IDLE || f->base != 0) return -1;
    char* b;
    uint16_t n;
    if (kind == _IONBF) {
        b = &f->one;
        n = 1;
    } else if (kind == _IOFBF || kind == _IOLBF) {
        if (size == 0 || size > 0xF000u) return -1;
        n = (uint16_t)size;
        b = buffer ? buffer : (char*)malloc(size);
        // The old buffer is released only after this point, so a failed allocation leaves the
        // stream usable as it was.
        if (!b) return -1;
    } else {
        return -1;
    }
    if (f->flags & FLAG_OWN_BUFFER) free(f->buf);
    f->flags &= (uint8_t)~FLAG_OWN_BUFFER;
    if (kind != _IONBF && !buffer) f->flags |= FLAG_OWN_BUFFER;
    f->buf = b;
    f->size = n;
    return 0;
}

int fgetc(FILE* f) {
    if (f->state == STATE_READING && f->pos < f->len && !(f->flags & FLAG_TEXT))
        return (unsigned char)f->buf[f->pos++];
    if (!start_reading(f)) return EOF;
    int c = raw_getc(f);
    if (c == '\r' && (f->flags & FLAG_TEXT)) {
        // The byte after a CR is looked at and consumed only if it is LF, so a lone CR is returned
        // unchanged. The refill covers a pair split across two buffers.
        if ((f->pos < f->len || refill(f)) && f->buf[f->pos] == '\n') {
            f->pos++;
            c = '\n';
        }
    }
    return c;
}

size_t fread(void* buffer, size_t size, size_t count, FILE* f) {
    if (size == 0 || count == 0) return 0;
    if (!start_reading(f)) return 0;
    uint32_t want = (uint32_t)size * count;
    char* out = (char*)buffer;
    uint32_t got = 0;
    if (f->flags & FLAG_TEXT) {
        while (got < want) {
            int c = fgetc(f);
            if (c == EOF) break;
            out[got++] = (char)c;
        }
        return got / size;
    }
    while (got < want) {
        if (f->pos == f->len) {
            // A large request with an empty buffer goes straight to DOS.
            if (want - got >= f->size) {
                // The used-up buffer is counted into base before DOS reads past it. With a
                // 512-byte buffer and 100 bytes left in it, a request for 1000 copies those 100
                // and then asks DOS for 900 directly.
                f->base += f->len;
                f->pos = f->len = 0;
                uint32_t chunk = want - got;
                // The DOS byte count is a 16-bit register, so larger requests are split and the
                // loop goes round again.
                if (chunk > 0xF000u) chunk = 0xF000u;
                int32_t n = dos_read((uint16_t)f->handle, out + got, (uint16_t)chunk);
                if (n < 0) {
                    f->flags |= FLAG_ERROR;
                    break;
                }
                if (n == 0) {
                    f->flags |= FLAG_EOF;
                    break;
                }
                f->base += n;
                got += (uint32_t)n;
                continue;
            }
            if (!refill(f)) break;
        }
        uint32_t chunk = (uint32_t)(f->len - f->pos);
        if (chunk > want - got) chunk = want - got;
        memcpy(out + got, f->buf + f->pos, chunk);
        f->pos = (uint16_t)(f->pos + chunk);
        got += chunk;
    }
    return got / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* f) {
    if (size == 0 || count == 0) return 0;
    if (!start_writing(f)) return 0;
    uint32_t want = (uint32_t)size * count;
    const char* in = (const char*)buffer;
    uint32_t done = 0;
    while (done < want) {
        // Direct writing needs an empty buffer, or bytes would land out of order. With 500 bytes
        // in a 512-byte buffer, a write of 700 copies 12, flushes, and sends the other 688
        // directly.
        if (f->pos == 0 && want - done >= f->size) {
            uint32_t chunk = want - done;
            if (chunk > 0xF000u) chunk = 0xF000u;
            int32_t n = dos_write((uint16_t)f->handle, in + done, (uint16_t)chunk);
            if (n > 0) {
                f->base += n;
                done += (uint32_t)n;
            }
            if (n != (int32_t)chunk) {
                f->flags |= FLAG_ERROR;
                break;
            }
            continue;
        }
        uint32_t chunk = (uint32_t)(f->size - f->pos);
        if (chunk > want - done) chunk = want - done;
        memcpy(f->buf + f->pos, in + done, chunk);
        f->pos = (uint16_t)(f->pos + chunk);
        done += chunk;
        if (f->pos == f->size) {
            if (!flush(f)) {
                // Nothing of this buffer can be said to be written.
                done -= chunk;
                break;
            }
            // flush left the stream idle; bytes buffered in that state would be ignored by the
            // next flush.
            f->state = STATE_WRITING;
        }
    }
    return done / size;
}

long ftell(FILE* f) {
    if (!f || f->handle < 0) return -1;
    // Holds in each state: pos counts the bytes consumed when reading, those waiting when writing,
    // and is 0 when idle. In text mode this is still the raw file offset, CRs included.
    return (long)(f->base + f->pos);
}

int fseek(FILE* f, long offset, int whence) {
    if (!f || f->handle < 0) return -1;
    int32_t target;
    if (!flush(f)) return -1;
    if (whence == SEEK_SET) {
        target = offset;
    } else if (whence == SEEK_CUR) {
        target = f->base + f->pos + offset;
    } else if (whence == SEEK_END) {
        // DOS works out the position from the file's length. Pending writes were flushed above, so
        // they count towards that length.
        target = dos_seek((uint16_t)f->handle, offset, SEEK_END);
        if (target < 0) return -1;
    } else {
        return -1;
    }
    if (target < 0) return -1;
    if (dos_seek((uint16_t)f->handle, target, SEEK_SET) < 0) return -1;
    f->base = target;
    f->pos = f->len = 0;
    f->state = STATE_IDLE;
    f->flags &= (uint8_t)~FLAG_EOF;
    return 0;
}

void rewind(FILE* f) {
    fseek(f, 0, SEEK_SET);
    f->flags &= (uint8_t)~FLAG_ERROR;
}

// Keeps the LF in the line and cuts a longer line into pieces, the rest coming with the next call.
// Null means that nothing was read; a last line without LF is still returned.
char* fgets(char* line, int size, FILE* f) {
    if (size <= 0) return 0;
    int n = 0;
    while (n < size - 1) {
        int c = fgetc(f);
        if (c == EOF) break;
        line[n++] = (char)c;
        if (c == '\n') break;
    }
    if (n == 0) return 0;
    line[n] = 0;
    return line;
}

int remove(const char* name) {
    DosRegs r = {0x4100, 0, 0, data_offset(name), 0, 0};
    return dos_int21(&r) ? -1 : 0;
}

}  // extern "C"

// ---- formatted output -----------------------------------------------------

namespace {

struct Sink {
    char* out;        // sprintf: the destination; printf: null
    char chunk[128];  // printf: bytes waiting for standard output
    uint16_t used;
    int32_t total;
};

void sink_flush(Sink* s) {
    if (s->used) dos_write(1, s->chunk, s->used);
    s->used = 0;
}

void put(Sink* s, char c) {
    ++s->total;
    if (s->out) {
        *s->out++ = c;
        return;
    }
    // Room for two bytes is required because LF becomes CR LF, so the pair is never split. The
    // added CR is not counted in total, and sprintf gets a bare LF.
    if (s->used + 2u > sizeof(s->chunk)) sink_flush(s);
    if (c == '\n') s->chunk[s->used++] = '\r';
    s->chunk[s->used++] = c;
}

void put_padded(Sink* s, const char* text, int length, int width, bool left, char pad) {
    if (!left) {
        for (int i = length; i < width; ++i) put(s, pad);
    }
    for (int i = 0; i < length; ++i) put(s, text[i]);
    if (left) {
        for (int i = length; i < width; ++i) put(s, ' ');
    }
}

// Knows the flags - and 0, a width, an ignored l, and the conversions %, c, s, d, u, x and X.
// There is no precision. An unknown conversion takes no argument from the list.
void format(Sink* s, const char* f, __builtin_va_list args) {
    while (*f) {
        if (*f != '%') {
            put(s, *f++);
            continue;
        }
        const char* start = f++;
        bool left = false;
        char pad = ' ';
        for (;; ++f) {
            if (*f == '-') {
                left = true;
            } else if (*f == '0') {
                pad = '0';
            } else {
                break;
            }
        }
        int width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        if (*f == 'l') ++f;  // long is int's size here
        char digits[12];
        int n = 0;
        switch (*f) {
        case '%': put(s, '%'); break;
        case 'c': {
            char c = (char)__builtin_va_arg(args, int);
            put_padded(s, &c, 1, width, left, ' ');
            break;
        }
        case 's': {
            const char* text = __builtin_va_arg(args, const char*);
            if (!text) text = "(null)";
            put_padded(s, text, (int)strlen(text), width, left, ' ');
            break;
        }
        case 'd':
        case 'u':
        case 'x':
        case 'X': {
            uint32_t v = __builtin_va_arg(args, uint32_t);
            bool negative = false;
            if (*f == 'd' && (int32_t)v < 0) {
                negative = true;
                // Negating as unsigned also works for the lowest value, -2147483648, whose
                // magnitude does not fit in an int32_t.
                v = 0u - v;
            }
            uint32_t radix = (*f == 'x' || *f == 'X') ? 16 : 10;
            const char* names = *f == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            do {
                // Digits are filled in from the end of the array, lowest first, so no reversal is
                // needed. The longest result, ten digits and a minus sign, fits in the 12 bytes.
                digits[sizeof(digits) - 1 - n++] = names[v % radix];
                v /= radix;
            } while (v);
            if (negative) {
                // With zero padding the sign must come before the zeros: -42 under %05d puts '-'
                // and then pads 42 to width 4, giving -0042. Otherwise the sign joins the digits,
                // and %5d gives two spaces and -42.
                if (pad == '0' && !left) {
                    put(s, '-');
                    --width;
                } else {
                    digits[sizeof(digits) - 1 - n++] = '-';
                }
            }
            put_padded(s, digits + sizeof(digits) - n, n, width, left, left ? ' ' : pad);
            break;
        }
        default:
            // Not a conversion this runtime knows: shown as written.
            for (const char* p = start; p <= f && *p; ++p) put(s, *p);
            // The format ended inside a conversion; stepping on would pass its terminating zero.
            if (!*f) return;
            break;
        }
        ++f;
    }
}

}  // namespace

extern "C" {

int printf(const char* f, ...) {
    Sink s;
    s.out = 0;
    s.used = 0;
    s.total = 0;
    __builtin_va_list args;
    __builtin_va_start(args, f);
    format(&s, f, args);
    __builtin_va_end(args);
    sink_flush(&s);
    return (int)s.total;
}

int sprintf(char* out, const char* f, ...) {
    Sink s;
    s.out = out;
    s.used = 0;
    s.total = 0;
    __builtin_va_list args;
    __builtin_va_start(args, f);
    format(&s, f, args);
    __builtin_va_end(args);
    *s.out = 0;
    return (int)s.total;
}

}  // extern "C"
