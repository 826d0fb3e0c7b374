// Runs a harness over files and folders of inputs without libFuzzer, as
// the regression tests do:
//
//   fuzz_replay_<harness> [--repeat N] PATH...
//
// Every file named, and every file in a folder named, is one input, run N
// times (default once). A sanitizer report ends the run with a failure;
// otherwise it prints how many inputs ran, the time a run took on average
// and the slowest input.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

double now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void collect(const std::string& path, std::vector<std::string>* files)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        fprintf(stderr, "no such input: %s\n", path.c_str());
        exit(2);
    }
    if (!S_ISDIR(st.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR* dir = opendir(path.c_str());
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        collect(path + "/" + name, files);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    int repeat = 1;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = atoi(argv[++i]);
        else
            collect(argv[i], &files);
    }
    if (repeat < 1)
        repeat = 1;
    LLVMFuzzerInitialize(&argc, &argv);

    double total = 0, slowest = 0;
    std::string slowest_name;
    for (const std::string& name : files) {
        FILE* f = fopen(name.c_str(), "rb");
        std::vector<uint8_t> data;
        int c;
        while ((c = fgetc(f)) != EOF)
            data.push_back((uint8_t)c);
        fclose(f);
        double t0 = now();
        for (int r = 0; r < repeat; r++)
            LLVMFuzzerTestOneInput(data.data(), data.size());
        double t = (now() - t0) / repeat;
        total += t * repeat;
        if (t > slowest) {
            slowest = t;
            slowest_name = name;
        }
    }
    double runs = (double)files.size() * repeat;
    fprintf(stderr, "%zu inputs, %.0f runs in %.3f s (%.3f ms a run); slowest input %.3f ms a run (%s)\n",
            files.size(), runs, total, runs > 0 ? total * 1000 / runs : 0.0, slowest * 1000,
            slowest_name.c_str());
    return 0;
}
