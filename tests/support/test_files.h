// Small file helpers for the tests.
#ifndef VUEPAK_TEST_FILES_H
#define VUEPAK_TEST_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace vuepak_test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under /tmp, removed with its files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& data);
void write_text(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// Little-endian fields.
int32_t get_i32(const Bytes& data, size_t offset);
int16_t get_i16(const Bytes& data, size_t offset);
void put_i32(Bytes& data, size_t offset, int32_t value);
void put_i16(Bytes& data, size_t offset, int16_t value);

}  // namespace vuepak_test

#endif
