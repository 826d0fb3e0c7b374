// Decoding speed of the GIF decoder onto the PC video model, side by side
// with giflib's DGifSlurp and, when it was built in, wuffs' GIF decoder, in
// one process pinned to one CPU. Each decoder reads the file inside the
// timed region. The decoders take turns, round after round, and each one's
// fastest time counts, so that other load on the machine favours none.
//
//   vuepak_bench [--rounds=N] [--quick] [--cpu=N] [--animations | --stills]
//                [--named] [GIF or folder ...]
//
// Pictures: those named, plus the photo-like set that bench/pictures.py
// makes with ImageMagick (left out, with a note, when ImageMagick is
// missing), plus two of the project's GIF writer (noise and gradients).
// Printed: each picture's speeds and ratios and their geometric means, the
// speed per byte of a stream of nothing but clear codes beside an ordinary
// picture's, the time of a tiny picture carrying far more data than pixels,
// and the heap each decode takes.
// Animations (any named GIF of more than one image, and those that
// bench/pictures.py --animations makes with ImageMagick and gifsicle) are
// timed frame by frame instead, every frame of each decoder. --animations
// times only them, --stills only the rest; --named times only the GIFs
// named, nothing made.
#include <dirent.h>
#include <gif_lib.h>
#include <malloc.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

// Times three GIF decoders on a shared list of pictures and prints comparison tables. main fills
// the list from the command line and from freshly made files, then runs the reports one after
// another over it. The reports set a host video mode before timing anything, and the timing
// functions for one decode return seconds, or -1 on failure. Replacement allocation functions sit
// under the whole process but record only while report_heap switches them on. Files made here
// carry a flag so that main can delete them at the end without touching the user's own.
static const int kGiflibOk = GIF_OK;
#undef GIF_OK
#undef GIF_ERROR

#include "gif/gif.h"
#include "gif/gif_decoder.h"
#include "gif_writer.h"
#include "pcvideo/pcvideo.h"
#include "svga/svga.h"

#ifdef VUEPAK_HAVE_WUFFS
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include "wuffs-v0.4.c"
#endif

// ---------------------------------------------------------------------------
// Heap accounting: while `counting` is set every allocation is recorded.
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_COUNTING 0
#else
// AddressSanitizer brings its own malloc family, so the replacements below are left out under it
// and report_heap prints a note instead of numbers.
#define HEAP_COUNTING 1
// glibc's allocator under its second set of names. The replacements below must call these, since
// calling malloc from within malloc would recurse without end.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
#endif

namespace {
// Totals for one stretch of counting. bytes adds up the sizes asked for, while live and peak use
// the sizes malloc_usable_size reports, because free learns only the pointer and must subtract
// exactly what was added. A peak can therefore exceed the sum of the sizes asked for.
struct HeapCount {
    bool counting = false;
    long allocations = 0;
    long bytes = 0;  // requested in all
    long live = 0;
    long peak = 0;
    long frees = 0;
    // The first 64 request sizes, in order; later ones still count in the totals but are not
    // listed. Only the first nsizes entries hold data.
    long sizes[64];
    int nsizes = 0;
};
HeapCount heap;

// Runs inside malloc, so it must not allocate: hence the fixed array rather than a vector, whose
// growth would come straight back here. Nothing calls it when heap counting is compiled out, which
// is why it is marked as possibly unused.
[[maybe_unused]] void note_alloc(size_t n, size_t usable) {
    heap.allocations++;
    heap.bytes += (long)n;
    heap.live += (long)usable;
    if (heap.live > heap.peak) heap.peak = heap.live;
    if (heap.nsizes < 64) heap.sizes[heap.nsizes++] = (long)n;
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
// Counts as a fresh allocation of the whole new size: growing a block from 100 to 200 bytes adds
// 200 to bytes and one to allocations, and leaves frees alone.
extern "C" void* realloc(void* old, size_t n) {
    // The old block's size has to be read before the call, since afterwards the block may be gone.
    if (heap.counting && old) heap.live -= (long)malloc_usable_size(old);
    void* p = __libc_realloc(old, n);
    if (heap.counting && p) note_alloc(n, malloc_usable_size(p));
    return p;
}
extern "C" void free(void* p) {
    if (heap.counting && p) {
        heap.frees++;
        // Measured while the block still belongs to the caller; after __libc_free its size may no
        // longer be asked for.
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
    long bytes;
    bool made;  // made here: removed at the end
    long images;    // by giflib: more than 1, an animation
    double pixels;  // the images' own pixels in all
};
std::vector<Picture> pictures;
long count_images(const Picture& p, double* pixels);

// Each peer's timing function stores one decoded pixel here. A write to a volatile cannot be
// dropped, so the compiler has to treat the decoded pixels as used.
volatile uint8_t sink;

bool add_picture(const std::string& name, const std::string& path, bool made) {
    gifw::Bytes head = gifw::read_file(path);
    if (head.size() < 10 || memcmp(head.data(), "GIF", 3) != 0) return false;
    int w = head[6] | head[7] << 8, h = head[8] | head[9] << 8;
    Picture p = {name, path, w, h, (long)head.size(), made, 0, 0};
    p.images = count_images(p, &p.pixels);
    pictures.push_back(p);
    return true;
}

// Takes one file, or the .gif files directly inside a folder, with the extension in either case. A
// path that does not exist is reported and the run goes on.
void add_path(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        fprintf(stderr, "vuepak_bench: %s: not found\n", path.c_str());
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path
        // becomes the name.
        add_picture(path.substr(path.find_last_of('/') + 1), path, false);
        return;
    }
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string n = e->d_name;
            if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".gif") == 0) names.push_back(n);
        }
        closedir(dir);
    }
    // readdir gives entries in no particular order; sorting keeps the tables in the same order
    // from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) add_picture(n, path + "/" + n, false);
}

// The seed is fixed, so each run times the same pixels. Bands are 64 rows high and repeat every
// three: rows 0 to 63 are noise, 64 to 191 gradient, 192 to 255 noise again.
gifw::Bytes writer_picture(int width, int height, bool interlaced) {
    gifw::Bytes pixels((size_t)width * height);
    uint32_t seed = 1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // The generator steps on for smooth pixels too. The noise takes bits from 16 up,
            // because the low bits of such a generator repeat after very short periods.
            seed = seed * 1103515245u + 12345u;
            // The shift applies to the product x * y. At x = 100, y = 70 this is 12 + 11 + (7000
            // >> 12 = 1) = 24.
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

// Runs bench/pictures.py into a new folder (its further arguments after
// the folder: extra) and adds what it made; false when it could not.
bool run_pictures(const std::string& folder, const std::string& extra) {
    std::string command = std::string("PYTHONPATH='") + VUEPAK_PYTHONPATH + "' python3 '" +
                          VUEPAK_BENCH_PICTURES + "' '" + folder + "'" + extra + " > /dev/null";
    if (system(command.c_str()) != 0) return false;
    size_t before = pictures.size();
    add_path(folder);
    for (size_t i = before; i < pictures.size(); i++) pictures[i].made = true;
    return true;
}

std::vector<std::string> made_folders;

// stills: the writer's pictures and the photo-like set; animations: the
// animations of bench/pictures.py.
void make_pictures(bool quick, bool stills, bool animations) {
    const std::string q = quick ? " --quick" : "";
    if (stills) {
        for (bool interlaced : {false, true}) {
            std::string path = gifw::temp_path(std::string("bench-writer") + (interlaced ? "i" : "") + ".gif");
            gifw::write_file(path, writer_picture(1024, 768, interlaced));
            add_picture(std::string("writer-1024x768-") + (interlaced ? "interlaced" : "rows"), path, true);
        }
        made_folders.push_back(gifw::temp_path("bench-pictures"));
        if (!run_pictures(made_folders.back(), q))
            printf("(the photo-like pictures could not be made: ImageMagick's convert or python3 "
                   "is missing; only the writer's pictures are timed)\n");
    }
    if (animations) {
        made_folders.push_back(gifw::temp_path("bench-animations"));
        if (!run_pictures(made_folders.back(), " --animations" + q))
            printf("(the animations could not be made: ImageMagick's convert, gifsicle or python3 "
                   "is missing)\n");
    }
}

// Picks the first mode in which both sides fit: 320x200 gives 0, but 320x201 already gives 2.
// Anything beyond 1024x768 gets mode 5, however large it is.
int mode_for(int width, int height) {
    if (width <= 320 && height <= 200) return 0;
    if (width <= 640 && height <= 480) return 2;
    if (width <= 800 && height <= 600) return 3;
    if (width <= 1024 && height <= 768) return 4;
    return 5;
}

void start_screen(int mode) {
    pcvideo::Config config;
    config.kind = pcvideo::KIND_SVGA_S3;
    config.log = false;
    pcvideo::reset(config);
    svga_reset_state();
    init_display_mode((int16_t)mode);
    // Only the run's first picture is built up coarse-to-fine; time what
    // every later picture does.
    gif_set_progressive(0);
}

// Seconds on the steady clock, which never jumps back when the system time is set; only
// differences between two calls mean anything.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double time_vuepak(const Picture& p, int16_t autoscale = 0) {
    double t = now();
    GifResult r = decode_gif(p.path.c_str(), -1, -1, 0, 0, autoscale);
    t = now() - t;
    return r == GIF_OK ? t : -1;
}

double time_giflib(const Picture& p) {
    double t = now();
    int error = 0;
    GifFileType* file = DGifOpenFileName(p.path.c_str(), &error);
    bool ok = file && DGifSlurp(file) == kGiflibOk && file->ImageCount > 0;
    if (ok) sink = file->SavedImages[0].RasterBits[0];
    if (file) DGifCloseFile(file, &error);
    t = now() - t;
    return ok ? t : -1;
}

#ifdef VUEPAK_HAVE_WUFFS
// The first frame, to one byte per pixel (palette indices), as a viewer
// would take it.
double time_wuffs(const Picture& p) {
    double t = now();
    bool ok = false;
    FILE* f = fopen(p.path.c_str(), "rb");
    uint8_t* data = (uint8_t*)malloc((size_t)p.bytes);
    size_t length = f && data ? fread(data, 1, (size_t)p.bytes, f) : 0;
    if (f) fclose(f);
    wuffs_gif__decoder* dec = (wuffs_gif__decoder*)malloc(sizeof__wuffs_gif__decoder());
    uint8_t* pixels = 0;
    uint8_t* work = 0;
    if (dec && wuffs_gif__decoder__initialize(dec, sizeof__wuffs_gif__decoder(), WUFFS_VERSION,
                                              WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED)
                       .repr == NULL) {
        wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader(data, length, true);
        wuffs_base__image_config ic;
        if (wuffs_gif__decoder__decode_image_config(dec, &ic, &src).repr == NULL) {
            uint32_t w = wuffs_base__pixel_config__width(&ic.pixcfg);
            uint32_t h = wuffs_base__pixel_config__height(&ic.pixcfg);
            wuffs_base__pixel_config__set(&ic.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                          WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, w, h);
            size_t n = 1024 + (size_t)w * h;
            pixels = (uint8_t*)calloc(n, 1);
            uint64_t work_len = wuffs_gif__decoder__workbuf_len(dec).max_incl;
            work = (uint8_t*)malloc(work_len ? work_len : 1);
            wuffs_base__pixel_buffer pb;
            if (pixels && work &&
                wuffs_base__pixel_buffer__set_from_slice(&pb, &ic.pixcfg,
                                                         wuffs_base__make_slice_u8(pixels, n))
                        .repr == NULL) {
                wuffs_base__status s = wuffs_gif__decoder__decode_frame(
                    dec, &pb, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                    wuffs_base__make_slice_u8(work, work_len), NULL);
                ok = s.repr == NULL;
                sink = pixels[1024];
            }
        }
    }
    free(work);
    free(pixels);
    free(dec);
    free(data);
    t = now() - t;
    return ok ? t : -1;
}
#endif

#ifdef VUEPAK_HAVE_WUFFS
// Every frame of an animation, to one byte per pixel (palette indices) on
// one canvas, as a viewer of indexed pixels would take them: each frame
// over the last, the disposal of the frame before done first (wuffs leaves
// it to its caller). wuffs blends no indexed pixels: a frame's transparent
// pixels are written like the others.
double time_wuffs_frames(const Picture& p, long* frames_out) {
    double t = now();
    bool ok = false;
    long frames = 0;
    FILE* f = fopen(p.path.c_str(), "rb");
    uint8_t* data = (uint8_t*)malloc((size_t)p.bytes);
    size_t length = f && data ? fread(data, 1, (size_t)p.bytes, f) : 0;
    if (f) fclose(f);
    wuffs_gif__decoder* dec = (wuffs_gif__decoder*)malloc(sizeof__wuffs_gif__decoder());
    uint8_t* pixels = 0;
    uint8_t* work = 0;
    uint8_t* saved = 0;
    if (dec && wuffs_gif__decoder__initialize(dec, sizeof__wuffs_gif__decoder(), WUFFS_VERSION,
                                              WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED)
                       .repr == NULL) {
        wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader(data, length, true);
        wuffs_base__image_config ic;
        if (wuffs_gif__decoder__decode_image_config(dec, &ic, &src).repr == NULL) {
            uint32_t w = wuffs_base__pixel_config__width(&ic.pixcfg);
            uint32_t h = wuffs_base__pixel_config__height(&ic.pixcfg);
            wuffs_base__pixel_config__set(&ic.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                          WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, w, h);
            size_t n = 1024 + (size_t)w * h;
            pixels = (uint8_t*)calloc(n, 1);
            saved = (uint8_t*)malloc((size_t)w * h + 1);
            uint64_t work_len = wuffs_gif__decoder__workbuf_len(dec).max_incl;
            work = (uint8_t*)malloc(work_len ? work_len : 1);
            wuffs_base__pixel_buffer pb;
            if (pixels && saved && work &&
                wuffs_base__pixel_buffer__set_from_slice(&pb, &ic.pixcfg,
                                                         wuffs_base__make_slice_u8(pixels, n))
                        .repr == NULL) {
                uint8_t* canvas = pixels + 1024;
                wuffs_base__rect_ie_u32 last = {0, 0, 0, 0};
                wuffs_base__animation_disposal last_disposal = WUFFS_BASE__ANIMATION_DISPOSAL__NONE;
                for (;;) {
                    wuffs_base__frame_config fc;
                    wuffs_base__status s = wuffs_gif__decoder__decode_frame_config(dec, &fc, &src);
                    if (s.repr == wuffs_base__note__end_of_data) {
                        ok = frames > 0;
                        break;
                    }
                    if (s.repr != NULL) break;
                    if (last_disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_BACKGROUND) {
                        for (uint32_t y = last.min_incl_y; y < last.max_excl_y; y++)
                            memset(canvas + (size_t)y * w + last.min_incl_x, 0, last.max_excl_x - last.min_incl_x);
                    } else if (last_disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS) {
                        uint32_t rw = last.max_excl_x - last.min_incl_x;
                        for (uint32_t y = last.min_incl_y; y < last.max_excl_y; y++)
                            memcpy(canvas + (size_t)y * w + last.min_incl_x,
                                   saved + (size_t)(y - last.min_incl_y) * rw, rw);
                    }
                    last = wuffs_base__frame_config__bounds(&fc);
                    last_disposal = wuffs_base__frame_config__disposal(&fc);
                    if (last_disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS) {
                        uint32_t rw = last.max_excl_x - last.min_incl_x;
                        for (uint32_t y = last.min_incl_y; y < last.max_excl_y; y++)
                            memcpy(saved + (size_t)(y - last.min_incl_y) * rw,
                                   canvas + (size_t)y * w + last.min_incl_x, rw);
                    }
                    s = wuffs_gif__decoder__decode_frame(dec, &pb, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                                                         wuffs_base__make_slice_u8(work, work_len), NULL);
                    if (s.repr != NULL) break;
                    frames++;
                }
                sink = canvas[0];
            }
        }
    }
    free(saved);
    free(work);
    free(pixels);
    free(dec);
    free(data);
    t = now() - t;
    if (frames_out) *frames_out = frames;
    return ok ? t : -1;
}
#endif

// The images of a GIF and their pixels in all, by giflib; 0 when it
// cannot read it.
long count_images(const Picture& p, double* pixels) {
    int error = 0;
    GifFileType* file = DGifOpenFileName(p.path.c_str(), &error);
    long images = 0;
    *pixels = 0;
    if (file && DGifSlurp(file) == kGiflibOk) {
        images = file->ImageCount;
        for (long i = 0; i < images; i++)
            *pixels += (double)file->SavedImages[i].ImageDesc.Width * file->SavedImages[i].ImageDesc.Height;
    }
    if (file) DGifCloseFile(file, &error);
    return images;
}

// Chooses only among the CPUs the process may already use. With no wish given (-1), the loop keeps
// overwriting cpu and ends on the highest: allowed CPUs 0 to 7 give 7.
void pin_to_one_cpu(int wanted) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    int cpu = -1;
    for (int i = 0; i < CPU_SETSIZE; i++)
        if (CPU_ISSET(i, &set) && (wanted < 0 || i == wanted)) cpu = i;
    if (cpu < 0) {
        printf("(CPU %d is not available: not pinned)\n", wanted);
        return;
    }
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) == 0) printf("pinned to CPU %d\n", cpu);
}

struct Ratio {
    std::string name;
    double giflib, wuffs;  // vuepak's speed over the peer's
};

// The kind of a picture of bench/pictures.py or of the writer, by its name.
std::string class_of(const std::string& name) {
    auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
    // Comparing from position 0 works for names shorter than the prefix too; they simply do not
    // match.
    auto starts = [&](const char* s) { return name.compare(0, strlen(s), s) == 0; };
    if (starts("tiny-")) return "tiny";
    if (starts("flat-")) return "flat";
    if (starts("frame-")) return "animation first frame";
    if (starts("writer-")) return "writer (noise and gradients)";
    if (starts("photo-")) return has("noclear") ? "never cleared" : has("interlaced") ? "photo interlaced" : "photo rows";
    if (starts("plasma-")) return has("dither") ? "plasma dithered" : "plasma undithered";
    return "other";
}

// Each kind's geometric means and lowest ratio, and the goal kinds' mean:
// the geometric mean of the means of photos (rows and interlaced), flat
// pictures, first frames, tiny pictures and never-cleared tables, each
// kind weighing the same.
void report_classes(const std::vector<Ratio>& ratios) {
    // These strings must match class_of's return values letter for letter; a kind renamed in only
    // one place would silently drop out of the goal mean.
    const std::vector<std::string> goal = {"photo rows", "photo interlaced", "flat", "animation first frame",
                                           "tiny", "never cleared"};
    std::vector<std::string> kinds;
    for (const Ratio& r : ratios)
        if (std::find(kinds.begin(), kinds.end(), class_of(r.name)) == kinds.end())
            kinds.push_back(class_of(r.name));
    std::sort(kinds.begin(), kinds.end());
    printf("\nBy kind (geometric means; lowest picture beside wuffs):\n");
    printf("%-30s %8s %8s %8s %8s\n", "kind", "pictures", "/giflib", "/wuffs", "lowest");
    double goal_log = 0, goal_lowest = 1e9;
    int goal_kinds = 0;
    for (const std::string& k : kinds) {
        double lg = 0, lw = 0, lowest = 1e9;
        int count = 0;
        for (const Ratio& r : ratios)
            if (class_of(r.name) == k) {
                lg += std::log(r.giflib);
                lw += std::log(r.wuffs);
                lowest = std::min(lowest, r.wuffs);
                count++;
            }
        // The exponential of the mean logarithm is the geometric mean: ratios 2 and 0.5 give 1.00,
        // where a plain average would give 1.25. count is at least 1, as kinds holds only kinds
        // found in ratios.
        printf("%-30s %8d %8.2f %8.2f %8.2f\n", k.c_str(), count, std::exp(lg / count),
               std::exp(lw / count), lowest);
        if (std::find(goal.begin(), goal.end(), k) != goal.end()) {
            // Adds the kind's mean, not its sum, so a kind with twenty pictures weighs no more
            // than one with a single picture.
            goal_log += lw / count;
            goal_lowest = std::min(goal_lowest, lowest);
            goal_kinds++;
        }
    }
    if (goal_kinds)
        printf("goal kinds (%d): vuepak speed / wuffs speed %.2f, lowest picture %.2f\n", goal_kinds,
               std::exp(goal_log / goal_kinds), goal_lowest);
}

void report_side_by_side(int rounds) {
    utsname u;
    uname(&u);
    printf("\nSide by side, fastest of %d alternating rounds (%s, Linux %s):\n", rounds, u.machine,
           u.release);
#ifdef VUEPAK_HAVE_WUFFS
    const bool wuffs = true;
#else
    const bool wuffs = false;
    printf("(wuffs not built: ../shared/wuffs/wuffs-v0.4.c.gz was absent at configure time)\n");
#endif
    printf("%-40s %9s %9s %9s %9s %8s %8s\n", "picture", "KB", "vuepak", "giflib", wuffs ? "wuffs" : "",
           "/giflib", wuffs ? "/wuffs" : "");
    printf("%-40s %9s %9s %9s %9s\n", "", "", "Mpx/s", "Mpx/s", wuffs ? "Mpx/s" : "");
    double log_g = 0, log_w = 0;
    int n = 0;
    std::vector<Ratio> ratios;
    for (const Picture& p : pictures) {
        if (p.images > 1) continue;  // timed frame by frame below
        start_screen(mode_for(p.width, p.height));
        double best_v = 1e9, best_g = 1e9, best_w = 1e9;
        bool failed = false;
        for (int r = 0; r < rounds && !failed; r++) {
            double v = time_vuepak(p), g = time_giflib(p);
            double w = 1;
#ifdef VUEPAK_HAVE_WUFFS
            w = time_wuffs(p);
#endif
            if (v < 0 || g < 0 || w < 0) failed = true;
            best_v = std::min(best_v, v);
            best_g = std::min(best_g, g);
            best_w = std::min(best_w, w);
        }
        if (failed) {
            printf("%-40s (a decoder failed on it: left out)\n", p.name.c_str());
            continue;
        }
        double px = (double)p.width * p.height / 1e6;
        printf("%-40s %9.0f %9.1f %9.1f", p.name.c_str(), p.bytes / 1024.0, px / best_v, px / best_g);
        if (wuffs)
            printf(" %9.1f %8.2f %8.2f\n", px / best_w, best_g / best_v, best_w / best_v);
        else
            printf(" %9s %8.2f\n", "", best_g / best_v);
        log_g += std::log(best_g / best_v);
        log_w += std::log(best_w / best_v);
        n++;
        ratios.push_back({p.name, best_g / best_v, best_w / best_v});
    }
    if (!n) return;
    printf("geometric mean: vuepak speed / giflib speed %.2f", std::exp(log_g / n));
    if (wuffs) printf(", vuepak speed / wuffs speed %.2f", std::exp(log_w / n));
    printf(" (above 1: vuepak is faster)\n");
    if (wuffs) report_classes(ratios);
}

// Animations, every frame: vuepak draws each one onto the PC video model
// (transparency, disposal and colour maps as a viewer shows them, without
// the delays); wuffs decodes each one onto a canvas of palette indices;
// giflib's DGifSlurp decodes each image into a buffer of its own. Speeds
// in millions of the images' own pixels a second.
void report_animations(int rounds) {
    std::vector<const Picture*> animations;
    std::vector<long> images;
    std::vector<double> areas;
    for (const Picture& p : pictures)
        if (p.images > 1) {
            animations.push_back(&p);
            images.push_back(p.images);
            areas.push_back(p.pixels);
        }
    if (animations.empty()) return;
#ifdef VUEPAK_HAVE_WUFFS
    const bool wuffs = true;
#else
    const bool wuffs = false;
#endif
    printf("\nAnimations, every frame, fastest of %d alternating rounds:\n", rounds);
    printf("%-34s %6s %7s %9s %9s %9s %8s %8s\n", "animation", "images", "KB", "vuepak", "giflib",
           wuffs ? "wuffs" : "", "/giflib", wuffs ? "/wuffs" : "");
    printf("%-34s %6s %7s %9s %9s %9s\n", "", "", "", "Mpx/s", "Mpx/s", wuffs ? "Mpx/s" : "");
    double log_g = 0, log_w = 0, lowest = 1e9;
    int n = 0;
    for (size_t i = 0; i < animations.size(); i++) {
        const Picture& p = *animations[i];
        start_screen(mode_for(p.width, p.height));
        double best_v = 1e9, best_g = 1e9, best_w = 1e9;
        bool failed = false;
        long wuffs_frames = images[i];
        for (int r = 0; r < rounds && !failed; r++) {
            double v = time_vuepak(p), g = time_giflib(p);
            double w = 1;
#ifdef VUEPAK_HAVE_WUFFS
            w = time_wuffs_frames(p, &wuffs_frames);
#endif
            if (v < 0 || g < 0 || w < 0) failed = true;
            best_v = std::min(best_v, v);
            best_g = std::min(best_g, g);
            best_w = std::min(best_w, w);
        }
        if (failed || wuffs_frames != images[i]) {
            printf("%-34s (a decoder failed on it, or wuffs found %ld frames: left out)\n",
                   p.name.c_str(), wuffs_frames);
            continue;
        }
        double px = areas[i] / 1e6;
        printf("%-34s %6ld %7.0f %9.1f %9.1f", p.name.c_str(), images[i], p.bytes / 1024.0, px / best_v,
               px / best_g);
        if (wuffs)
            printf(" %9.1f %8.2f %8.2f\n", px / best_w, best_g / best_v, best_w / best_v);
        else
            printf(" %9s %8.2f\n", "", best_g / best_v);
        log_g += std::log(best_g / best_v);
        log_w += std::log(best_w / best_v);
        lowest = std::min(lowest, best_w / best_v);
        n++;
    }
    if (!n) return;
    printf("geometric mean: vuepak speed / giflib speed %.2f", std::exp(log_g / n));
    if (wuffs) printf(", vuepak speed / wuffs speed %.2f, lowest %.2f", std::exp(log_w / n), lowest);
    printf("\n");
}

// A stream of nothing but clear codes, `bytes` long, beside an ordinary
// picture: time per byte of each.
void report_flood(int rounds) {
    const int size = 100 * 1024;
    std::vector<int> codes;
    // 9-bit clear codes: every one resets the table.
    for (long bits = 0; bits + 9 <= (long)size * 8; bits += 9) codes.push_back(gifw::kClear);
    codes.push_back(gifw::kEnd);
    gifw::GifWriter w;
    w.header().screen(640, 480, 8, gifw::test_colours(8), 7);
    w.descriptor(0, 0, 640, 480).data(8, gifw::pack_codes(codes, 8)).trailer();
    std::string path = gifw::temp_path("bench-flood.gif");
    gifw::write_file(path, w.bytes);
    Picture flood = {"clear codes only", path, 640, 480, (long)w.bytes.size(), true, 1, 640 * 480};
    const Picture* normal = 0;
    for (const Picture& p : pictures)
        if (p.images == 1 && (!normal || std::abs(p.bytes - size) < std::abs(normal->bytes - size)))
            normal = &p;
    printf("\nTime per byte read, fastest of %d:\n", rounds);
    for (const Picture* p : {(const Picture*)&flood, normal}) {
        if (!p) continue;
        start_screen(2);
        double best = 1e9;
        for (int r = 0; r < rounds; r++) {
            double t = now();
            decode_gif(p->path.c_str(), -1, -1, 0, 0, 0);
            best = std::min(best, now() - t);
        }
        printf("  %-40s %8ld bytes %9.3f ms %7.2f ns/byte\n", p->name.c_str(), p->bytes, best * 1e3,
               best * 1e9 / p->bytes);
    }
    remove(path.c_str());
}

// A 1x1 picture whose data carry thousands of pixels more than it has,
// enlarged to fill the screen of mode 0 and of mode 5 (1280x1024): the
// extra pixels must cost no more than reading them.
void report_extra_pixels(int rounds) {
    printf("\nA 1x1 picture carrying thousands of pixels more, /autoscale, fastest of %d:\n", rounds);
    for (int extra : {1000, 5000}) {
        gifw::Bytes indices((size_t)extra + 1);
        uint32_t seed = 5;
        for (size_t i = 0; i < indices.size(); i++) {
            seed = seed * 1103515245u + 12345u;
            indices[i] = (uint8_t)(seed >> 16);
        }
        gifw::GifWriter w;
        w.header().screen(1, 1, 8, gifw::test_colours(8), 7);
        w.image(0, 0, 1, 1, indices, 8).trailer();
        std::string path = gifw::temp_path("bench-extra.gif");
        gifw::write_file(path, w.bytes);
        Picture p = {"", path, 1, 1, (long)w.bytes.size(), true, 1, 1};
        for (int mode : {0, 5}) {
            start_screen(mode);
            double best = 1e9;
            for (int r = 0; r < rounds; r++) best = std::min(best, time_vuepak(p, 1));
            printf("  %6d extra pixels, %6ld bytes, mode %d: %8.3f ms\n", extra, p.bytes, mode,
                   best * 1e3);
        }
        remove(path.c_str());
    }
}

void report_heap() {
#if HEAP_COUNTING
    printf("\nHeap per decode (allocations made inside decode_gif):\n");
    std::vector<std::string> seen;
    std::vector<int> times;
    for (const Picture& p : pictures) {
        start_screen(mode_for(p.width, p.height));
        heap = HeapCount();
        heap.counting = true;
        GifResult r = decode_gif(p.path.c_str(), -1, -1, 0, 0, 0);
        heap.counting = false;
        std::string sizes;
        for (int i = 0; i < heap.nsizes; i++)
            sizes += (sizes.empty() ? "" : " + ") + std::to_string(heap.sizes[i]);
        char line[256];
        snprintf(line, sizeof line, "result %d (%s): %ld allocations (%s) = %ld bytes, peak live %ld, %ld frees",
                 (int)r, gif_result_text(r), heap.allocations, sizes.c_str(), heap.bytes, heap.peak, heap.frees);
        size_t k = 0;
        while (k < seen.size() && seen[k] != line) k++;
        if (k == seen.size()) {
            seen.push_back(line);
            times.push_back(0);
        }
        times[k]++;
    }
    for (size_t k = 0; k < seen.size(); k++) printf("  %3d pictures: %s\n", times[k], seen[k].c_str());
    printf("  (the C library's FILE record, the 10240-byte stream buffer, the 4096-entry code table)\n");
#else
    printf("\nHeap per decode: not counted under AddressSanitizer\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    int cpu = -1;
    bool quick = false, stills = true, animations = true, named = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = atoi(argv[i] + 9);
        else if (strncmp(argv[i], "--cpu=", 6) == 0)
            cpu = atoi(argv[i] + 6);
        else if (strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (strcmp(argv[i], "--animations") == 0)
            stills = false;
        else if (strcmp(argv[i], "--stills") == 0)
            animations = false;
        else if (strcmp(argv[i], "--named") == 0)
            named = true;
        else if (argv[i][0] == '-') {
            fprintf(stderr,
                    "usage: vuepak_bench [--rounds=N] [--quick] [--cpu=N] [--animations | --stills] "
                    "[--named] [GIF or folder ...]\n");
            return 2;
        } else
            paths.push_back(argv[i]);
    }
    if (rounds < 1) rounds = 1;
    pin_to_one_cpu(cpu);
    for (const std::string& p : paths) add_path(p);
    if (!named) make_pictures(quick, stills, animations);
    if (stills) {
        report_side_by_side(rounds);
        report_flood(rounds);
        report_extra_pixels(rounds);
    }
    if (animations) report_animations(rounds);
    report_heap();
    for (const Picture& p : pictures)
        if (p.made) remove(p.path.c_str());
    for (const std::string& f : made_folders) rmdir(f.c_str());
    return 0;
}
