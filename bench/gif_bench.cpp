// Decoding speed of the GIF decoder onto the host video model at scale 1,
// side by side with giflib's DGifSlurp on the same files, and the heap a
// decode takes.
//
// Pictures are made at start: with the test GIF writer (noise and smooth
// bands, interlaced and not) and, when ImageMagick's convert is installed,
// plasma pictures of the usual kind (convert -size WxH plasma:fractal).
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <cmath>
#include <string.h>
#include <sys/utsname.h>

#include <chrono>

#include <map>
#include <string>
#include <vector>

static const int kGiflibOk = GIF_OK;
#undef GIF_OK
#undef GIF_ERROR

#include "gif/gif.h"
#include "gif/gif_decoder.h"
#include "gif_writer.h"
#include "platform/host/video_model.h"
#include "svga/svga.h"

// ---------------------------------------------------------------------------
// Heap accounting: while `counting` is set every allocation is recorded.
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_COUNTING 0
#else
#define HEAP_COUNTING 1
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
#endif

namespace {
struct HeapCount {
    bool counting = false;
    long allocations = 0;
    long bytes = 0;        // requested in all
    long live = 0;
    long peak = 0;
    long frees = 0;
    std::vector<long> sizes;  // of each allocation, in order
};
HeapCount heap;

[[maybe_unused]] void note_alloc(size_t n, size_t usable) {
    heap.allocations++;
    heap.bytes += (long)n;
    heap.live += (long)usable;
    if (heap.live > heap.peak) heap.peak = heap.live;
    if (heap.sizes.size() < heap.sizes.capacity()) heap.sizes.push_back((long)n);
}
}  // namespace

#if HEAP_COUNTING
extern "C" void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    if (heap.counting && p) note_alloc(n, malloc_usable_size(p));
    return p;
}
extern "C" void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    if (heap.counting && p) note_alloc(n * size, malloc_usable_size(p));
    return p;
}
extern "C" void* realloc(void* old, size_t n) {
    if (heap.counting && old) heap.live -= (long)malloc_usable_size(old);
    void* p = __libc_realloc(old, n);
    if (heap.counting && p) note_alloc(n, malloc_usable_size(p));
    return p;
}
extern "C" void free(void* p) {
    if (heap.counting && p) {
        heap.frees++;
        heap.live -= (long)malloc_usable_size(p);
    }
    __libc_free(p);
}
#endif

namespace {

struct Picture {
    std::string name;
    std::string path;
    int width, height;
    int mode;  // display mode the decode draws onto
};
std::vector<Picture> pictures;

gifw::Bytes writer_picture(int width, int height, bool interlaced) {
    gifw::Bytes pixels((size_t)width * height);
    uint32_t seed = 1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            seed = seed * 1103515245u + 12345u;
            uint8_t smooth = (uint8_t)((x / 8 + y / 6 + (x * y >> 12)) & 0xFF);
            // Bands of noise (short strings, full tables) between bands of
            // smooth gradients (long strings).
            pixels[(size_t)y * width + x] = (y / 64) % 3 == 0 ? (uint8_t)(seed >> 16) : smooth;
        }
    gifw::GifWriter w;
    w.header().screen((uint16_t)width, (uint16_t)height, 8, gifw::test_colours(8), 7);
    w.image(0, 0, (uint16_t)width, (uint16_t)height, pixels, 8, interlaced);
    w.trailer();
    return w.bytes;
}

int mode_for(int width, int height) {
    if (width <= 640 && height <= 480) return 2;
    if (width <= 800 && height <= 600) return 3;
    if (width <= 1024 && height <= 768) return 4;
    return 5;
}

void make_pictures() {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1024, 768}, {1280, 1024}, {1600, 1200}};
    for (const Size& s : sizes) {
        for (bool interlaced : {false, true}) {
            std::string name = "writer " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                               (interlaced ? " interlaced" : "");
            std::string path = gifw::temp_path("bench-w" + std::to_string(s.width) +
                                               (interlaced ? "i" : "") + ".gif");
            gifw::write_file(path, writer_picture(s.width, s.height, interlaced));
            pictures.push_back({name, path, s.width, s.height, mode_for(s.width, s.height)});
        }
    }
    if (system("command -v convert > /dev/null 2>&1") != 0) {
        fprintf(stderr, "ImageMagick's convert not found: plasma pictures left out\n");
        return;
    }
    for (const Size& s : sizes) {
        for (bool interlaced : {false, true}) {
            std::string path = gifw::temp_path("bench-p" + std::to_string(s.width) +
                                               (interlaced ? "i" : "") + ".gif");
            std::string command = "convert -seed 7 -size " + std::to_string(s.width) + "x" +
                                  std::to_string(s.height) + " plasma:fractal " +
                                  (interlaced ? "-interlace GIF " : "-interlace none ") +
                                  "-colors 256 " + path;
            if (system(command.c_str()) != 0) continue;
            std::string name = "plasma " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                               (interlaced ? " interlaced" : "");
            pictures.push_back({name, path, s.width, s.height, mode_for(s.width, s.height)});
        }
    }
}

void start_screen(int mode) {
    hostvideo::Config config;
    config.kind = hostvideo::KIND_SVGA_S3;
    config.log = false;
    hostvideo::reset(config);
    svga_reset_state();
    init_display_mode((int16_t)mode);
}

void bm_vuepak(benchmark::State& state, const Picture* p) {
    start_screen(p->mode);
    for (auto _ : state) {
        int16_t r = decode_gif(p->path.c_str(), -1, -1, 0, 0, 0);
        if (r != GIF_OK) state.SkipWithError("decode_gif failed");
    }
    state.counters["pixels/s"] = benchmark::Counter(
        (double)p->width * p->height, benchmark::Counter::kIsIterationInvariantRate);
}

void bm_giflib(benchmark::State& state, const Picture* p) {
    for (auto _ : state) {
        int error = 0;
        GifFileType* file = DGifOpenFileName(p->path.c_str(), &error);
        if (!file || DGifSlurp(file) != kGiflibOk) state.SkipWithError("DGifSlurp failed");
        benchmark::DoNotOptimize(file->SavedImages[0].RasterBits[0]);
        DGifCloseFile(file, &error);
    }
    state.counters["pixels/s"] = benchmark::Counter(
        (double)p->width * p->height, benchmark::Counter::kIsIterationInvariantRate);
}

// Records each run's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
                seconds[r.benchmark_name()] = r.real_accumulated_time / (double)r.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two decoders in turn on each picture, `rounds` times; the fastest
// time of each. Only the run's first picture is built up coarse-to-fine,
// so these decodes draw every row once, as later pictures do. Taking turns and the minimum keep other load on the
// machine from favouring either side.
void report_side_by_side(int rounds) {
    utsname u;
    uname(&u);
    printf("\nSide by side, fastest of %d alternating rounds (%s, Linux %s, %ld CPUs online):\n",
           rounds, u.machine, u.release, sysconf(_SC_NPROCESSORS_ONLN));
    printf("%-30s %14s %14s %8s\n", "picture", "vuepak Mpx/s", "giflib Mpx/s", "ratio");
    double log_sum = 0;
    int n = 0;
    for (const Picture& p : pictures) {
        start_screen(p.mode);
        double best_v = 1e9, best_g = 1e9;
        for (int r = 0; r < rounds; r++) {
            auto t = std::chrono::steady_clock::now();
            if (decode_gif(p.path.c_str(), -1, -1, 0, 0, 0) != GIF_OK) return;
            double v = seconds_since(t);
            t = std::chrono::steady_clock::now();
            int error = 0;
            GifFileType* file = DGifOpenFileName(p.path.c_str(), &error);
            if (!file || DGifSlurp(file) != kGiflibOk) return;
            benchmark::DoNotOptimize(file->SavedImages[0].RasterBits[0]);
            DGifCloseFile(file, &error);
            double g = seconds_since(t);
            if (v < best_v) best_v = v;
            if (g < best_g) best_g = g;
        }
        double px = (double)p.width * p.height / 1e6;
        printf("%-30s %14.1f %14.1f %8.2f\n", p.name.c_str(), px / best_v, px / best_g,
               best_g / best_v);
        log_sum += std::log(best_g / best_v);
        n++;
    }
    if (n) printf("geometric mean ratio %.2f (vuepak speed / giflib speed; above 1 is faster)\n",
                  std::exp(log_sum / n));
}

void report_heap() {
#if HEAP_COUNTING
    printf("\nHeap per decode (allocations made inside decode_gif, host build):\n");
    for (const Picture& p : pictures) {
        start_screen(p.mode);
        heap = HeapCount();
        heap.sizes.reserve(64);
        heap.counting = true;
        int16_t r = decode_gif(p.path.c_str(), -1, -1, 0, 0, 0);
        heap.counting = false;
        std::string sizes;
        for (long s : heap.sizes) sizes += (sizes.empty() ? "" : " + ") + std::to_string(s);
        printf("  %-28s result %d: %ld allocations (%s) = %ld bytes, peak live %ld (usable sizes), %ld frees\n",
               p.name.c_str(), r, heap.allocations, sizes.c_str(), heap.bytes, heap.peak,
               heap.frees);
    }
    printf("  (10240 = stream buffer, 4096 + 4096 + 8192 = code_first, code_suffix,"
           " code_prefix; the rest is the C library's own FILE record)\n");
#else
    printf("\nHeap per decode: not counted under AddressSanitizer\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    make_pictures();
    for (const Picture& p : pictures) {
        benchmark::RegisterBenchmark(("vuepak/" + p.name).c_str(), bm_vuepak, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("giflib/" + p.name).c_str(), bm_giflib, &p)
            ->Unit(benchmark::kMillisecond);
    }
    int rounds = 15;
    for (int i = 1; i < argc; i++)
        if (strncmp(argv[i], "--rounds=", 9) == 0) rounds = atoi(argv[i] + 9);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\nFrom the runs above (mean times):\n");
    printf("%-30s %14s %14s %8s\n", "picture", "vuepak Mpx/s", "giflib Mpx/s", "ratio");
    for (const Picture& p : pictures) {
        auto a = reporter.seconds.find("vuepak/" + p.name);
        auto b = reporter.seconds.find("giflib/" + p.name);
        if (a == reporter.seconds.end() || b == reporter.seconds.end()) continue;
        double px = (double)p.width * p.height / 1e6;
        printf("%-30s %14.1f %14.1f %8.2f\n", p.name.c_str(), px / a->second, px / b->second,
               b->second / a->second);
    }
    printf("(ratio = vuepak speed / giflib speed; above 1 is faster)\n");
    report_side_by_side(rounds);
    report_heap();
    for (const Picture& p : pictures) remove(p.path.c_str());
    benchmark::Shutdown();
    return 0;
}
