// RTTEST.EXE: exercises the runtime's streams, formatted output, heap and
// string functions, printing one "name: result" line per check for the
// DOSBox runtime test to compare. Leaves files behind for it to read.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Bytes that are zero at every start, also where the program run before
// left bytes in the memory it is loaded into: the test runs twice in a row,
// and each run fills them. Defined first, so that the compiler puts them at
// the end of the zeroed data.
const int LEFT_BEHIND = 1500;
unsigned char* left_behind() {
    static unsigned char bytes[LEFT_BEHIND];
    return bytes;
}

unsigned char pattern(long i) { return (unsigned char)((i * 7 + (i >> 8)) & 0xFF); }

void streams() {
    // Written through chunks of many sizes, then read back.
    FILE* f = fopen("DATA.BIN", "wb");
    unsigned char block[1500];
    long n = 0;
    const int sizes[] = {1, 511, 512, 1024, 3, 1500, 700, 1, 1, 4000};
    for (int s : sizes) {
        int left = s;
        while (left > 0) {
            int k = left > 1500 ? 1500 : left;
            for (int i = 0; i < k; ++i) block[i] = pattern(n + i);
            if (fwrite(block, 1, k, f) != (size_t)k) printf("write: short\n");
            n += k;
            left -= k;
        }
    }
    long told = ftell(f);
    printf("written: %ld tell %ld close %d\n", n, told, fclose(f));

    f = fopen("DATA.BIN", "rb");
    long bad = -1;
    long pos = 0;
    const int reads[] = {5, 600, 1, 2048, 300, 9000};
    for (int r : reads) {
        int got = 0;
        while (got < r) {
            int k = r - got > 1500 ? 1500 : r - got;
            size_t m = fread(block, 1, k, f);
            for (size_t i = 0; i < m; ++i) {
                if (block[i] != pattern(pos + (long)i) && bad < 0) bad = pos + (long)i;
            }
            pos += (long)m;
            got += k;
            if (m < (size_t)k) break;
        }
    }
    printf("read: %ld first bad %ld tell %ld\n", pos, bad, ftell(f));
    printf("at end: fgetc %d fread %u\n", fgetc(f), (unsigned)fread(block, 1, 10, f));
    fseek(f, 1000, SEEK_SET);
    int c1 = fgetc(f);
    fseek(f, -10, SEEK_CUR);
    long t1 = ftell(f);
    int c2 = fgetc(f);
    fseek(f, -3, SEEK_END);
    long t2 = ftell(f);
    int c3 = fgetc(f);
    rewind(f);
    int c4 = fgetc(f);
    printf("seek: %d %d %ld %d %ld %d %d\n", c1 == pattern(1000), c2 == pattern(991), t1,
           c3 == pattern(n - 3), t2, c4 == pattern(0), fclose(f));

    // Two in-place writes, between reads and seeks.
    f = fopen("DATA.BIN", "r+b");
    fread(block, 1, 10, f);
    fwrite("HELLO", 1, 5, f);
    int after = fgetc(f);
    fseek(f, 600, SEEK_SET);
    fwrite("XY", 1, 2, f);
    fseek(f, 8, SEEK_SET);
    size_t m = fread(block, 1, 10, f);
    block[m] = 0;
    printf("update: %d [%c%c%s] %ld\n", after == pattern(15), block[0] == pattern(8) ? 'o' : '?',
           block[1] == pattern(9) ? 'o' : '?', (const char*)block + 2, ftell(f));
    fclose(f);

    // A user buffer, and no buffer at all: the same bytes.
    static char big[4096];
    FILE* a = fopen("DATA.BIN", "rb");
    FILE* b = fopen("DATA.BIN", "rb");
    printf("setvbuf: %d %d\n", setvbuf(a, big, _IOFBF, sizeof big), setvbuf(b, 0, _IONBF, 0));
    long same = 0;
    for (;;) {
        int x = fgetc(a);
        int y = fgetc(b);
        if (x != y) {
            same = -same - 1;
            break;
        }
        if (x == EOF) break;
        ++same;
    }
    printf("unbuffered: %ld\n", same);
    fclose(a);
    fclose(b);
}

void text_mode() {
    FILE* f = fopen("TEXT.TXT", "wb");
    fwrite("one\r\ntwo\rthree\n\r\n\x1a" "end\r", 1, 23, f);
    fclose(f);
    f = fopen("TEXT.TXT", "r");
    char line[8];
    while (fgets(line, sizeof line, f)) {
        printf("line:");
        for (char* p = line; *p; ++p) printf(" %d", *p);
        printf("\n");
    }
    fclose(f);
}

void files() {
    printf("missing: %d\n", fopen("NOSUCH.BIN", "rb") == 0);
    printf("bad mode: %d\n", fopen("DATA.BIN", "a") == 0);
    FILE* open[FOPEN_MAX + 1];
    int count = 0;
    for (int i = 0; i < FOPEN_MAX + 1; ++i) {
        open[i] = fopen("DATA.BIN", "rb");
        if (open[i]) ++count;
    }
    printf("open at once: %d\n", count);
    for (int i = 0; i < FOPEN_MAX + 1; ++i) {
        if (open[i]) fclose(open[i]);
    }
    FILE* f = fopen("GONE.BIN", "wb");
    fclose(f);
    int r1 = remove("GONE.BIN");
    int r2 = remove("GONE.BIN");
    printf("remove: %d %d %d\n", r1, r2, fopen("GONE.BIN", "rb") == 0);
}

void formats() {
    printf("fmt: [%d|%5d|%-5d|%05d|%ld|%u|%lu|%x|%08lx|%X|%c|%s|%-6s|%6s|%%|%d|%-4c|%3s]\n", 42, -42, 7, -42,
           -2147483647L - 1, 4294967295u, 123456789UL, 0xbeefu, 0xabcUL, 0xC0DEu, 'q', "str", "ab", "cd", 0,
           'z', "long text");
    char buffer[64];
    int n = sprintf(buffer, "%s-%03d-%c", "x", 5, '!');
    printf("sprintf: %d [%s]\n", n, buffer);
    printf("lines\nend\n");
}

void heap() {
    static void* blocks[200];
    int count = 0;
    long total = 0;
    while (count < 200) {
        blocks[count] = malloc(1000);
        if (!blocks[count]) break;
        memset(blocks[count], 0xAA, 1000);
        total += 1000;
        ++count;
    }
    for (int i = 0; i < count; i += 2) free(blocks[i]);
    for (int i = 1; i < count; i += 2) free(blocks[i]);
    // The freed blocks join up again into one.
    void* whole = malloc((size_t)total);
    int whole_ok = whole != 0;
    free(whole);
    unsigned char* zero = (unsigned char*)calloc(10, 100);
    int zeroed = zero != 0;
    for (int i = 0; zero && i < 1000; ++i) zeroed &= zero[i] == 0;
    printf("heap: %d %d %d %d\n", total > 30000, whole_ok, zeroed, malloc(70000) == 0);
    free(zero);
    void* again = malloc((size_t)total);
    printf("heap again: %d %d\n", again != 0, calloc(0x10000, 0x10000) == 0);
    free(again);
}

void strings() {
    char a[16];
    strncpy(a, "abc", sizeof a);
    int padded = 1;
    for (int i = 3; i < 16; ++i) padded &= a[i] == 0;
    strcat(a, "def");
    printf("str: %s %d %d %d %d %d %s %s %d %d %d\n", a, padded, (int)strlen(a), strcmp("abc", "abd") < 0,
           strcmp("b", "a") > 0, strncmp("abcx", "abcy", 3), strchr(a, 'd'), strrchr("a.b.c", '.'),
           strchr(a, 'z') == 0, memcmp("ab\xff", "ab\x01", 3) > 0, strcmp("\xe0", "a") > 0);
    // memchr: the first of two, the last byte, none within the count, none.
    const char* m = "xab\xff" "ab";
    printf("memchr: %d %d %d %d\n", (int)((const char*)memchr(m, 'a', 6) - m),
           (int)((const char*)memchr(m, 0xFF, 4) - m), memchr(m, 'b', 2) == 0, memchr(m, 'a', 0) == 0);
}

// memcpy, memset and memmove over every length up to 40 at every alignment
// of both ends: the bytes asked for change, and not one byte around them.
// Prints the number of cases that went wrong.
void memory() {
    unsigned char buffer[64];
    unsigned char source[64];
    unsigned char want[64];
    int bad = 0;
    for (int i = 0; i < 64; ++i) source[i] = (unsigned char)(i * 37 + 1);
    for (int kind = 0; kind < 4; ++kind) {
        for (int at = 0; at < 4; ++at) {
            for (int n = 0; n <= 40; ++n) {
                for (int i = 0; i < 64; ++i) buffer[i] = want[i] = (unsigned char)(0xA0 ^ i);
                int to = 8 + at;
                // memmove: the source 3 bytes before or after the target.
                int from = kind == 2 ? to + 3 : to - 3;
                if (kind == 0) {
                    memcpy(buffer + to, source + (n & 3), (size_t)n);
                    for (int i = 0; i < n; ++i) want[to + i] = source[(n & 3) + i];
                } else if (kind == 1) {
                    memset(buffer + to, 0x5C + n, (size_t)n);
                    for (int i = 0; i < n; ++i) want[to + i] = (unsigned char)(0x5C + n);
                } else {
                    memmove(buffer + to, buffer + from, (size_t)n);
                    for (int i = 0; i < n; ++i) want[to + i] = (unsigned char)(0xA0 ^ (from + i));
                }
                if (memcmp(buffer, want, sizeof buffer) != 0) ++bad;
            }
        }
    }
    printf("memory: %d\n", bad);
}

}  // namespace

int main(int, char**) {
    int dirty = 0;
    for (int i = 0; i < LEFT_BEHIND; ++i) dirty += left_behind()[i] != 0;
    printf("statics: %d\n", dirty);
    memset(left_behind(), 0xA5, LEFT_BEHIND);
    streams();
    text_mode();
    files();
    formats();
    heap();
    strings();
    memory();
    // Left open: exit must write it out and close it.
    FILE* f = fopen("OPEN.BIN", "wb");
    fwrite("not closed by the program", 1, 25, f);
    exit(9);
}
