// Writes the harnesses' seed inputs:
//
//   fuzz_make_corpus FOLDER [GIF_SUITE_FOLDER]
//
// makes FOLDER/decode, FOLDER/viewer, FOLDER/listfile and FOLDER/photo. The pictures of a
// GIF suite folder, when given, are added to the decode seeds.
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "container/container.h"
#include "fuzz_files.h"
#include "gif_writer.h"
#include "photo_seeds.h"

using fuzz::Bytes;
using gifw::GifWriter;

namespace {

// Set once by main() before the first seed is made; seed() builds each path from it.
std::string folder;
// Shared by the three harness folders, so numbers run on from one to the next: without a suite,
// decode takes seed-000 to seed-022 and viewer starts at seed-023.
int serial;

// The harness name is also the subfolder, which main() must have made already. A seed that can't
// be written ends the program with code 1, leaving the earlier ones in place.
void seed(const char* harness, const Bytes& data)
{
    char name[64];
    snprintf(name, sizeof name, "seed-%03d", serial++);
    std::string path = folder + "/" + harness + "/" + name;
    if (!gifw::write_file(path, data)) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
}

// The terminating zero is left out, so the text "" makes an empty file.
void seed_text(const char* harness, const char* text)
{
    seed(harness, Bytes(text, text + strlen(text)));
}

// (resize and memcpy: g++ 12 at -O3 warns falsely inside vector::insert)
void append(Bytes* to, const Bytes& more)
{
    // `to` and `more` must be different vectors: the resize would otherwise change the size that
    // the copy below relies on.
    size_t at = to->size();
    to->resize(at + more.size());
    if (!more.empty())
        memcpy(to->data() + at, more.data(), more.size());
}

// Decode seeds: the option byte, then the stream.
void decode_seed(uint8_t how, const Bytes& gif)
{
    Bytes data(1, how);
    append(&data, gif);
    seed("decode", data);
}

// With 0 global bits the screen descriptor has no table, so the picture's colours come from its
// own 4-entry table alone.
Bytes no_global_table()
{
    GifWriter w;
    w.header("87a").screen(30, 20, 0, {}, 3);
    w.image(2, 2, 20, 12, gifw::pattern(20, 12, 2), 2, false, 2, gifw::test_colours(2, 4));
    w.trailer();
    return w.bytes;
}

// With 8-bit pixels the table has 4096 - 258 = 3838 free entries, and 10800 noise pixels are
// enough to use them up. The flag then picks what follows: a clear code and a fresh table, or
// 12-bit codes from a table that no longer grows.
Bytes full_table(bool clear_when_full)
{
    // Noise fills the 4096-entry table quickly.
    Bytes indices(120 * 90);
    uint32_t s = 7;
    for (uint8_t& v : indices) {
        // Unsigned arithmetic wraps at 32 bits, and the fixed start value gives the same noise in
        // every run of the tool.
        s = s * 1103515245u + 12345u;
        v = (uint8_t)(s >> 16);
    }
    gifw::LzwOptions options;
    options.clear_when_full = clear_when_full;
    GifWriter w;
    w.header().screen(120, 90, 8, gifw::test_colours(8));
    w.image(0, 0, 120, 90, indices, 8, false, 0, {}, options);
    w.trailer();
    return w.bytes;
}

// Long strings: runs of one colour, runs that end in another, then noise
// that fills the table and the same runs again with 12-bit codes.
Bytes long_strings(bool clear_when_full)
{
    // The final height is a division by this width, exact because each part is whole rows: 40 + 64
    // + 40 + 40 = 184.
    const int width = 64;
    Bytes band;
    // Each row holds 34 pixels of its base colour, 3 pixels of base + 3 (x = 34 to 36), then 27 of
    // the base again. The base repeats every 16 rows, so later rows can reuse the strings of
    // earlier ones.
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < width; x++)
            band.push_back((uint8_t)(y % 16 * 16 + (x % 37 > 33 ? 3 : 0)));
    Bytes indices = band;
    uint32_t s = 11;
    for (int i = 0; i < width * 64; i++) {
        s = s * 1103515245u + 12345u;
        indices.push_back((uint8_t)(s >> 16));
    }
    indices.insert(indices.end(), band.begin(), band.end());
    indices.insert(indices.end(), band.begin(), band.end());
    const int height = (int)(indices.size() / width);
    gifw::LzwOptions options;
    options.clear_when_full = clear_when_full;
    GifWriter w;
    w.header().screen(width, (uint16_t)height, 8, gifw::test_colours(8));
    w.image(0, 0, width, (uint16_t)height, indices, 8, false, 0, {}, options);
    w.trailer();
    return w.bytes;
}

// An animation that loops once: transparency from the first frame on,
// every disposal, a frame past the logical screen and a local table.
Bytes small_animation()
{
    GifWriter w;
    w.header().screen(16, 12, 2, gifw::test_colours(2), 7, 3);
    w.extension(0xFF, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, Bytes{1, 1, 0}});
    const uint8_t controls[4][4] = {{0x05, 2, 0, 1}, {0x09, 0, 0, 0}, {0x0C, 3, 0, 0}, {0x0D, 2, 0, 2}};
    const int places[4][4] = {{0, 0, 16, 12}, {4, 3, 6, 5}, {10, 8, 12, 9}, {1, 1, 8, 8}};
    for (int i = 0; i < 4; i++) {
        w.extension(0xF9, {Bytes(controls[i], controls[i] + 4)});
        const int* p = places[i];
        w.image((uint16_t)p[0], (uint16_t)p[1], (uint16_t)p[2], (uint16_t)p[3],
                gifw::pattern(p[2], p[3], 2, i), 2, i == 3, i == 2 ? 2 : 0,
                i == 2 ? gifw::test_colours(2, 9) : std::vector<gifw::Rgb>());
    }
    w.trailer();
    return w.bytes;
}

// The picture spans columns 10 to 21 and rows 12 to 19 of a 16x16 screen, so it runs over the
// right edge by 6 pixels and the bottom by 4.
Bytes outside_screen()
{
    GifWriter w;
    w.header().screen(16, 16, 2, gifw::test_colours(2));
    w.image(10, 12, 12, 8, gifw::pattern(12, 8, 2), 2);
    w.trailer();
    return w.bytes;
}

void decode_seeds(const char* suite)
{
    const Bytes pictures[] = {
        fuzz::picture_a(),
        fuzz::picture_b(),
        gifw::rich_picture(),
        small_animation(),
        no_global_table(),
        full_table(true),
        full_table(false),
        long_strings(true),
        long_strings(false),
        outside_screen(),
        gifw::simple_gif(1, 1, Bytes{1}, 1),
        gifw::simple_gif(300, 4, gifw::pattern(300, 4, 1), 1),
    };
    int i = 0;
    for (const Bytes& gif : pictures) {
        // Each picture in a few ways; the ways differ from picture to picture.
        decode_seed((uint8_t)(i * 5 % 32), gif);
        decode_seed((uint8_t)((i * 7 + 13) % 32), gif);
        i++;
    }
    Bytes cut = gifw::rich_picture();
    cut.resize(cut.size() / 2);
    decode_seed(0x0C, cut);

    if (suite == nullptr)
        return;
    DIR* dir = opendir(suite);
    if (dir == nullptr) {
        fprintf(stderr, "no GIF suite at %s\n", suite);
        exit(1);
    }
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0)
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        Bytes gif = gifw::read_file(std::string(suite) + "/" + name);
        decode_seed((uint8_t)(i++ % 32), gif);
    }
    fprintf(stderr, "added %zu pictures of %s\n", names.size(), suite);
}

// Viewer seeds: what a converter writes after the fixed file's picture A.
Bytes record_for(const char* name, size_t length, int16_t mode, int16_t autoscale,
                 int16_t stop_key = 0)
{
    // The record is copied out as it lies in memory, so clearing it first fixes any padding and
    // leaves unset fields at zero. Copying one character less than the name field holds keeps its
    // last byte zero. The length is taken as given, whether or not such a picture is in the seed.
    PictureRecord r;
    memset(&r, 0, sizeof r);
    strncpy(r.file_name, name, sizeof r.file_name - 1);
    r.gif_length = (int32_t)length;
    r.mode = mode;
    r.autoscale = autoscale;
    r.stop_key = stop_key;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return Bytes(p, p + sizeof r);
}

// The count comes before the cycle here, unlike in the assignments below; both are int16_t, so
// swapped arguments would compile.
Bytes tail_for(int16_t count, int16_t cycle, int16_t stop_key, int16_t keep_screen = 0)
{
    ContainerTail t;
    memset(&t, 0, sizeof t);
    t.cycle = cycle;
    t.count = count;
    t.stop_key = stop_key;
    t.keep_screen = keep_screen;
    memcpy(t.magic, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&t);
    return Bytes(p, p + sizeof t);
}


void viewer_seeds()
{
    size_t a = fuzz::picture_a().size();
    Bytes b = fuzz::picture_b();

    Bytes one = record_for("A.GIF", a, -1, 0);
    append(&one, tail_for(1, 0, 0));
    seed("viewer", one);

    for (int16_t cycle = 0; cycle < 4; cycle++) {
        Bytes two = record_for("A.GIF", a, (int16_t)(cycle - 1), cycle & 1);
        append(&two, b);
        append(&two, record_for("B.GIF", b.size(), (int16_t)(cycle + 2), 0, cycle == 2 ? 13 : 0));
        append(&two, tail_for(2, cycle, cycle == 3 ? 0 : 27, cycle == 1));
        seed("viewer", two);
    }

    // An animation after a still, shown twice each (cycle 2).
    Bytes anim = small_animation();
    Bytes with_anim = record_for("A.GIF", a, -1, 0);
    append(&with_anim, anim);
    append(&with_anim, record_for("ANIM.GIF", anim.size(), -1, 1));
    append(&with_anim, tail_for(2, 2, 27));
    seed("viewer", with_anim);

    Bytes too_many = record_for("A.GIF", a, 6, 1);
    append(&too_many, tail_for(5, 0, 27));
    seed("viewer", too_many);

    Bytes logo = record_for(LOGO_FILE_NAME, (size_t)LOGO_GIF_LENGTH, -1, 0);
    append(&logo, tail_for(1, 0, 0));
    seed("viewer", logo);

    Bytes bad_cycle = record_for("A.GIF", a, 0, 0);
    append(&bad_cycle, tail_for(1, 9, 0));
    seed("viewer", bad_cycle);
}

void listfile_seeds()
{
    const char* lists[] = {
        "a\nb.gif /mode=3\n  /autoscale c\n",
        "a\r\nb\r\nc\r\na\r\nb\r\nc\r\n",
        "/mode=8 a /autoscalex\n\nb\n",
        "nine\n",
        "missing\n",
        "",
        "a\n/stopkey=13 b\n",
        "a b c d e f g h i j\n",
        "out.exe\n",
        "list\n",
        "vuepak.exe /mode=-2\n",
        "   \n\n   ",
        "c /mode=0\nc /mode=1\nc /mode=2\nc /mode=3\nc /mode=4\nc /mode=5\n",
    };
    for (const char* list : lists)
        seed_text("listfile", list);
    // One line of 136 characters with its newline, far longer than the names in the lists above.
    std::string long_line(120, 'x');
    long_line += ".gif /autoscale\n";
    seed_text("listfile", long_line.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: fuzz_make_corpus FOLDER [GIF_SUITE_FOLDER]\n");
        return 2;
    }
    folder = argv[1];
    mkdir(folder.c_str(), 0755);
    for (const char* harness : {"decode", "viewer", "listfile", "photo"})
        mkdir((folder + "/" + harness).c_str(), 0755);
    decode_seeds(argc == 3 ? argv[2] : nullptr);
    viewer_seeds();
    listfile_seeds();
    photo_seeds([](const Bytes& data) { seed("photo", data); });
    return 0;
}
