// Small file helpers for the tests.
#include "test_files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vuepak_test {

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vuepak-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ignored);
}

Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void write_text(const std::string& path, const std::string& text)
{
    write_bytes(path, Bytes(text.begin(), text.end()));
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int32_t get_i32(const Bytes& data, size_t offset)
{
    // at() throws when a byte lies past the end. The bytes are joined as unsigned, so FE FF FF FF
    // gives -2.
    return (int32_t)((uint32_t)data.at(offset) | (uint32_t)data.at(offset + 1) << 8 |
                     (uint32_t)data.at(offset + 2) << 16 | (uint32_t)data.at(offset + 3) << 24);
}

int16_t get_i16(const Bytes& data, size_t offset)
{
    return (int16_t)((uint16_t)data.at(offset) | (uint16_t)(data.at(offset + 1) << 8));
}

void put_i32(Bytes& data, size_t offset, int32_t value)
{
    // The buffer never grows; a field that runs over the end throws after the bytes that fit are
    // written.
    for (int i = 0; i < 4; i++)
        data.at(offset + i) = (uint8_t)((uint32_t)value >> (8 * i));
}

void put_i16(Bytes& data, size_t offset, int16_t value)
{
    data.at(offset) = (uint8_t)value;
    data.at(offset + 1) = (uint8_t)((uint16_t)value >> 8);
}

}  // namespace vuepak_test
