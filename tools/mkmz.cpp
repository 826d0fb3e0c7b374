// Turns the linked real-mode program (an ELF file whose .text lies at CS:0
// and whose .data and .bss lie at DS:0) into an MS-DOS MZ program.
//
// The header declares only the program image, so bytes appended to the
// file later are never loaded. The data segment, with the heap and the
// stack at its top, is always 64 KB: the minimum allocation covers the
// zeroed data, the heap and the stack. There are no relocations: the
// start-up code derives DS = SS from CS.
//
// usage: vuepak_mkmz <program.elf> <out.exe> <stack bytes>
#include <elf.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const uint32_t kSegment = 0x10000;
const uint32_t kStackTop = 0xFFF0;  // the start-up code's initial SP
const uint32_t kHeaderBytes = 32;

bool read_file(const char* name, std::vector<uint8_t>* out) {
    FILE* f = fopen(name, "rb");
    if (!f) return false;
    uint8_t block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), f)) > 0) out->insert(out->end(), block, block + n);
    fclose(f);
    return true;
}

void put16(std::vector<uint8_t>* v, size_t at, uint32_t value) {
    (*v)[at] = (uint8_t)value;
    (*v)[at + 1] = (uint8_t)(value >> 8);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s <program.elf> <out.exe> <stack bytes>\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> elf;
    if (!read_file(argv[1], &elf) || elf.size() < sizeof(Elf32_Ehdr)) {
        fprintf(stderr, "mkmz: cannot read %s\n", argv[1]);
        return 1;
    }
    Elf32_Ehdr eh;
    memcpy(&eh, elf.data(), sizeof(eh));
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32 ||
        eh.e_shoff == 0 || eh.e_shoff + (size_t)eh.e_shnum * sizeof(Elf32_Shdr) > elf.size()) {
        fprintf(stderr, "mkmz: %s is not a 32-bit ELF file with sections\n", argv[1]);
        return 1;
    }
    std::vector<Elf32_Shdr> sections(eh.e_shnum);
    memcpy(sections.data(), elf.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf32_Shdr));
    const Elf32_Shdr& names = sections[eh.e_shstrndx];
    const Elf32_Shdr* text = nullptr;
    const Elf32_Shdr* data = nullptr;
    const Elf32_Shdr* bss = nullptr;
    for (const Elf32_Shdr& s : sections) {
        if (!(s.sh_flags & SHF_ALLOC)) continue;
        std::string name = (const char*)elf.data() + names.sh_offset + s.sh_name;
        if (name == ".text") {
            text = &s;
        } else if (name == ".data") {
            data = &s;
        } else if (name == ".bss") {
            bss = &s;
        } else if (s.sh_size != 0) {
            fprintf(stderr, "mkmz: unexpected section %s in %s\n", name.c_str(), argv[1]);
            return 1;
        }
    }
    if (!text || !data || !bss || text->sh_addr != 0 || data->sh_addr != 0 || text->sh_type != SHT_PROGBITS ||
        data->sh_type != SHT_PROGBITS) {
        fprintf(stderr, "mkmz: %s lacks .text and .data at offset 0, and .bss\n", argv[1]);
        return 1;
    }
    uint32_t stack = (uint32_t)strtoul(argv[3], nullptr, 0);
    uint32_t code_size = text->sh_size;
    uint32_t code_paras = (code_size + 15) / 16;
    uint32_t data_size = data->sh_size;
    uint32_t data_end = bss->sh_addr + bss->sh_size;  // loaded and zeroed data
    if (data_end < data_size) data_end = data_size;
    int32_t heap = (int32_t)kStackTop - (int32_t)stack - (int32_t)data_end;

    printf("DOS program %s: image %u bytes; code %u of %u bytes; data %u of %u bytes "
           "(%u loaded, %u zeroed); stack %u bytes; heap %d bytes\n",
           argv[2], kHeaderBytes + code_paras * 16 + data_size, code_size, kSegment, data_end, kSegment,
           data_size, data_end - data_size, stack, heap);
    bool fits = true;
    if (code_size > kSegment) {
        fprintf(stderr, "mkmz: code is %u bytes, more than 64 KB\n", code_size);
        fits = false;
    }
    if (data_end + stack > kStackTop) {
        fprintf(stderr, "mkmz: data (%u bytes) and stack (%u bytes) exceed the 64 KB data segment\n",
                data_end, stack);
        fits = false;
    }
    if (!fits) return 1;

    std::vector<uint8_t> exe(kHeaderBytes, 0);
    exe.insert(exe.end(), elf.begin() + text->sh_offset, elf.begin() + text->sh_offset + code_size);
    exe.resize(kHeaderBytes + code_paras * 16, 0);
    exe.insert(exe.end(), elf.begin() + data->sh_offset, elf.begin() + data->sh_offset + data_size);

    uint32_t size = (uint32_t)exe.size();
    uint32_t load_paras = (size - kHeaderBytes + 15) / 16;
    uint32_t need_paras = code_paras + kSegment / 16;
    uint32_t extra = need_paras - load_paras;
    exe[0] = 'M';
    exe[1] = 'Z';
    put16(&exe, 2, size % 512);           // bytes in the last page
    put16(&exe, 4, (size + 511) / 512);   // pages
    put16(&exe, 6, 0);                    // relocations
    put16(&exe, 8, kHeaderBytes / 16);    // header paragraphs
    put16(&exe, 10, extra);               // minimum extra paragraphs
    put16(&exe, 12, extra);               // maximum: no more than needed
    put16(&exe, 14, code_paras);          // SS, relative to the image
    put16(&exe, 16, kStackTop);           // SP
    put16(&exe, 18, 0);                   // checksum (unused)
    put16(&exe, 20, 0);                   // IP
    put16(&exe, 22, 0);                   // CS
    put16(&exe, 24, 0x1C);                // relocation table offset
    put16(&exe, 26, 0);                   // overlay

    FILE* out = fopen(argv[2], "wb");
    if (!out || fwrite(exe.data(), 1, exe.size(), out) != exe.size() || fclose(out) != 0) {
        fprintf(stderr, "mkmz: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
