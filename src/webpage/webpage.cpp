// Writing a show as one web page: the page's template (player.html,
// compiled in) filled with the program, the emulator and the key table.
#include "webpage/webpage.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "container/container.h"

extern const unsigned char vuepak_player_html[];
extern const unsigned long vuepak_player_html_size;
extern const unsigned char vuepak_vesafit_com[];
extern const unsigned long vuepak_vesafit_com_size;

namespace webpage {
namespace {

// The order is fixed: write_page reads them into parts[0] to parts[2] and puts those in for
// @WASM@, @GLUE@ and @API@. find_emulator accepts a folder only when all three are readable.
const char* const EMULATOR_FILES[] = {"wdosbox.wasm.gz", "wdosbox.js.gz", "emulators.js.gz"};

// Replaces *out with the whole file, byte for byte. On failure *error is set and *out may hold the
// part read so far.
bool read_file(const std::string& path, std::string* out, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    out->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    // fread returns 0 both at the end of the file and on an error, so the error flag tells them
    // apart; it must be read before fclose.
    bool ok = !ferror(f);
    fclose(f);
    if (!ok) *error = "cannot read " + path;
    return ok;
}

// Every 3 bytes become 4 digits of 6 bits, and a short last group is padded with '='. The two
// bytes "MZ" give v = 0x4D5A00, whose digits 19, 21 and 40 are "TVo", so the result is "TVo=".
std::string base64(std::string_view bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended over the other
        // bits of v.
        uint32_t v = (uint32_t)(uint8_t)bytes[i] << 16 | (uint32_t)(uint8_t)bytes[i + 1] << 8 |
                     (uint8_t)bytes[i + 2];
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = (uint32_t)(uint8_t)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (uint32_t)(uint8_t)bytes[i + 1] << 8;
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Escapes text for element content, quoted attributes and comments alike.
std::string html_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '-': out += "&#45;"; break;  // the name also stands in a comment
        default: out += c; break;
        }
    }
    return out;
}

// A JavaScript string literal of ASCII text, safe anywhere in a script.
std::string js_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            strchr(" .,;:", c) != nullptr) {
            out += c;
        } else {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", (unsigned)(uint8_t)c);
            out += escape;
        }
    }
    return out + "\"";
}

// Why `bytes` is no show the page can play, or "".
std::string not_a_show(const std::string& bytes) {
    if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return "is not an MS-DOS program";
    ContainerTail t;
    PictureRecord last;
    // This size test must come before the copies below: without it the offsets taken back from the
    // end would wrap around on a short file.
    if (bytes.size() < 2 + sizeof t + sizeof last) return "is not a program made by VUEPAK";
    // The tail is the last thing in the file, with the picture records right before it. Both are
    // copied out, as the bytes in the string need not be aligned for the structs.
    memcpy(&t, bytes.data() + bytes.size() - sizeof t, sizeof t);
    memcpy(&last, bytes.data() + bytes.size() - sizeof t - sizeof last, sizeof last);
    if (memcmp(t.magic, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC) != 0 || t.count < 1 ||
        t.count > MAX_PICTURES)
        return "is not a program made by VUEPAK";
    // The converter carries its own logo as a bound picture, so its tail passes the test above;
    // only the length and name in the last record tell it from a show.
    if (last.gif_length == (int32_t)LOGO_GIF_LENGTH &&
        memcmp(last.file_name, LOGO_FILE_NAME, sizeof LOGO_FILE_NAME) == 0)
        return "is VUEPAK itself, not a show it made";
    return "";
}

// The program's name on the emulated drive C: its own name when that is an
// MS-DOS name, else SHOW.EXE.
std::string dos_name(const std::string& base) {
    // Only the last extension is dropped: "my-show.exe" gives MY-SHOW.EXE, while "show.v2.exe"
    // leaves a dot in the stem and falls back to SHOW.EXE. A name without a dot is taken whole.
    std::string stem = base.substr(0, base.rfind('.'));
    if (stem.empty() || stem.size() > 8) return "SHOW.EXE";
    std::string out;
    for (char c : stem) {
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return "SHOW.EXE";
        out += c;
    }
    return out + ".EXE";
}

// What the keys do in the show, for the line under the screen.
std::string key_hint(const std::string& bytes) {
    ContainerTail t;
    memcpy(&t, bytes.data() + bytes.size() - sizeof t, sizeof t);
    std::string stop;
    if (t.stop_key == 27)
        stop = "Esc";
    else if (t.stop_key == 13)
        stop = "Enter";
    else if (t.stop_key == 32)
        stop = "Space";
    else if (t.stop_key > 32 && t.stop_key < 127)
        stop = std::string("the key ") + (char)t.stop_key;
    else if (t.stop_key != 0)
        stop = "the key of code " + std::to_string(t.stop_key);
    bool repeating = t.cycle == 1 || t.cycle == 2;
    // Pictures with a delay of their own move on by themselves. The
    // records lie back from the tail, each after its picture's bytes.
    bool timed = false;
    size_t end = bytes.size() - sizeof t;
    for (int i = 0; i < t.count && end >= sizeof(PictureRecord); i++) {
        PictureRecord r;
        memcpy(&r, bytes.data() + end - sizeof r, sizeof r);
        if (r.delay > 0) timed = true;
        end -= sizeof r;
        if (r.gif_length < 0 || (size_t)r.gif_length > end) break;
        end -= (size_t)r.gif_length;
    }
    if (t.count == 1 && !repeating)
        return timed ? "The show ends by itself, or at a key or a tap on the picture."
                     : "Press any key, or tap the picture, to end the show.";
    std::string hint =
        timed ? "The pictures move on by themselves, or at a key or a tap on the picture"
              : "Press any key, or tap the picture, for the next picture";
    if (!stop.empty()) return hint + "; " + stop + " ends the show.";
    return hint + (repeating ? "; the show goes on until the page is closed." : ".");
}

// Builds a JavaScript object from key code names to the emulator's key numbers. The names go in
// unescaped, so those in pc_keys.def must hold no quotes or backslashes.
std::string key_table() {
    std::string out = "{";
    auto add = [&out](const char* code, int emulator) {
        if (out.size() > 1) out += ",";
        out += "\"" + std::string(code) + "\":" + std::to_string(emulator);
    };
// Each kind of entry has its own columns, but the page needs just the code and emulator ones, so
// all five macros expand to the same call.
#define PC_KEY(name, code, emulator, sdl, ascii) add(code, emulator);
#define PC_SCAN_KEY(name, code, emulator, sdl, scan) add(code, emulator);
#define PC_SAME_KEY(code, emulator, sdl, name) add(code, emulator);
#define PC_PAD_KEY(code, emulator, sdl, name) add(code, emulator);
#define PC_TEXT_KEY(code, emulator) add(code, emulator);
#include "pcvideo/pc_keys.def"
    return out + "}";
}

}  // namespace

std::string find_emulator(std::string* looked) {
    char self[PATH_MAX];
    // readlink adds no NUL, so one byte is held back for it. If the link cannot be read, the
    // search starts from the current directory.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = ".";
    if (n > 0) {
        self[n] = 0;
        dir = self;
        dir = dir.substr(0, dir.rfind('/'));
    }
    char parent[PATH_MAX];
    // For a program in /usr/bin this gives /usr, and so the folder /usr/share/vuepak/webpage.
    std::string up = realpath((dir + "/..").c_str(), parent) ? std::string(parent) : dir + "/..";
    const std::string folders[] = {dir + "/webpage", up + "/share/vuepak/webpage"};
    looked->clear();
    for (const std::string& folder : folders) {
        char real[PATH_MAX];
        std::string shown = realpath(folder.c_str(), real) ? std::string(real) : folder;
        *looked += (looked->empty() ? "" : " and ") + shown;
        bool all = true;
        for (const char* file : EMULATOR_FILES)
            all = all && access((folder + "/" + file).c_str(), R_OK) == 0;
        // The first complete folder wins, so one beside the program goes before the installed one;
        // a folder lacking a file is passed over.
        if (all) return shown;
    }
    return "";
}

bool write_page(const std::string& emulator, const std::string& program, const std::string& page,
                const std::string& title, std::string* error) {
    struct stat a, b;
    if (stat(program.c_str(), &a) == 0 && stat(page.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino) {
        *error = page + " is the program itself";
        return false;
    }
    std::string bytes;
    if (!read_file(program, &bytes, error)) return false;
    std::string why = not_a_show(bytes);
    if (!why.empty()) {
        *error = program + " " + why;
        return false;
    }
    std::string parts[3];
    for (int i = 0; i < 3; i++)
        if (!read_file(emulator + "/" + EMULATOR_FILES[i], &parts[i], error)) return false;

    std::string base = program.substr(program.rfind('/') + 1);
    std::string_view vesafit((const char*)vuepak_vesafit_com, vuepak_vesafit_com_size);
    const std::pair<std::string_view, std::string> fills[] = {
        {"@TITLE@", html_text(title.empty() ? base : title)},
        {"@FILE_NAME@", html_text(base)},
        {"@PROGRAM_NAME@", js_string(dos_name(base))},
        {"@KEYS@", key_table()},
        {"@HINT@", js_string(key_hint(bytes))},
        {"@PROGRAM@", base64(bytes)},
        {"@VESAFIT@", base64(vesafit)},
        {"@WASM@", base64(parts[0])},
        {"@GLUE@", base64(parts[1])},
        {"@API@", base64(parts[2])},
    };
    std::string_view player((const char*)vuepak_player_html, vuepak_player_html_size);
    std::string out;
    out.reserve(player.size() + bytes.size() * 4 / 3 +
                (parts[0].size() + parts[1].size() + parts[2].size()) * 4 / 3 + 64);
    size_t at = 0;
    while (at < player.size()) {
        size_t mark = player.find('@', at);
        if (mark == std::string_view::npos) {
            out += player.substr(at);
            break;
        }
        out += player.substr(at, mark - at);
        bool filled = false;
        for (const auto& fill : fills) {
            if (player.substr(mark, fill.first.size()) == fill.first) {
                out += fill.second;
                at = mark + fill.first.size();
                filled = true;
                break;
            }
        }
        if (!filled) {
            out += '@';
            at = mark + 1;
        }
    }

    // Written beside the page under another name, then renamed: a page
    // that cannot be written whole is not left half written.
    std::string work = page + ".part";
    FILE* f = fopen(work.c_str(), "wb");
    if (f == nullptr) {
        *error = "cannot write " + page + ": " + strerror(errno);
        return false;
    }
    bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    int saved = errno;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(work.c_str(), page.c_str()) != 0) {
        if (ok) saved = errno;
        remove(work.c_str());
        *error = "cannot write " + page + ": " + strerror(saved);
        return false;
    }
    return true;
}

}  // namespace webpage
