// ECHOARGS.EXE: prints its arguments one a line (argv[0] first) and ends
// with the exit code given as its first argument. The DOS harness tests
// itself and the runtime with it.
#include <stdio.h>

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) printf("[%s]\n", argv[i]);
    int code = 0;
    if (argc > 1) {
        for (const char* p = argv[1]; *p >= '0' && *p <= '9'; ++p) code = code * 10 + (*p - '0');
    }
    return code;
}
