// Writes a C++ source that holds a file's bytes, for compiling a file into
// a program.
//
//   mkembed FILE SYMBOL OUTPUT.cpp
//
// OUTPUT.cpp defines `const unsigned char SYMBOL[]` with the bytes and
// `const unsigned long SYMBOL_size` with their number.
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: mkembed FILE SYMBOL OUTPUT.cpp\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (in == nullptr) {
        fprintf(stderr, "mkembed: cannot read %s\n", argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[3], "w");
    if (out == nullptr) {
        fprintf(stderr, "mkembed: cannot write %s\n", argv[3]);
        return 1;
    }
    fprintf(out, "// Made by mkembed from %s.\n", argv[1]);
    fprintf(out, "extern const unsigned char %s[];\n", argv[2]);
    fprintf(out, "extern const unsigned long %s_size;\n", argv[2]);
    fprintf(out, "const unsigned char %s[] = {\n", argv[2]);
    unsigned long n = 0;
    int c;
    while ((c = fgetc(in)) != EOF) {
        fprintf(out, "%s%d,", n % 24 == 0 ? (n ? "\n" : "") : "", c);
        n++;
    }
    if (n == 0)
        fprintf(out, "0");
    fprintf(out, "\n};\nconst unsigned long %s_size = %luUL;\n", argv[2], n);
    bool ok = !ferror(in);
    fclose(in);
    ok = fclose(out) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "mkembed: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
