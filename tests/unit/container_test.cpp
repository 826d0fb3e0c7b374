// Reading a container back from its own file.
#include <gtest/gtest.h>

#include <cstring>

#include "containers.h"
#include "container/container.h"

using namespace vuepak_test;

namespace {

// Byte i is seed + 7 * i modulo 256, so filled(3, 1) gives 1, 8, 15. As 7 is odd, the values
// repeat only after 256 bytes; a length of 0 gives an empty image or picture.
Bytes filled(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (uint8_t)(seed + i * 7);
    return b;
}

// load_container() takes no arguments: it works through the globals own_path, own_file, records
// and tail. The fixture points own_path at a file of its own and releases what an earlier load
// left in the globals.
class Loader : public ::testing::Test {
protected:
    // Can be called several times in one test. Each call overwrites the same PROG.EXE, so the
    // previous handle and record array are released before load_container() sets them again.
    void load(const Bytes& file)
    {
        write_bytes(dir_.file("PROG.EXE"), file);
        std::snprintf(own_path, sizeof own_path, "%s", dir_.file("PROG.EXE").c_str());
        if (own_file != nullptr)
            fclose(own_file);
        free(records);
        records = nullptr;
        load_container();
    }
    // The globals outlive the fixture object. Both pointers must go back to null, or the next
    // test's load() would close the same file and free the same records a second time.
    void TearDown() override
    {
        if (own_file != nullptr)
            fclose(own_file);
        own_file = nullptr;
        free(records);
        records = nullptr;
    }
    TempDir dir_;
};

// The layout is image, then for each picture its GIF data and a 250-byte record, then a 16-byte
// tail with the magic in its second half. Here 50994 + 69643 = 120637 is the record, 120887 the
// tail and 120903 the size. The loader must arrive at 50994 from these lengths, not from the 12345
// in the record.
TEST_F(Loader, ComputesEveryOffsetFromTheEnd)
{
    Bytes image = filled(50994, 1);
    BoundPicture picture{"BIG.GIF", filled(69643, 3)};
    picture.stored_offset = 12345;  // never used
    Bytes file = make_container(image, {picture});
    ASSERT_EQ(file.size(), 120903u);
    EXPECT_EQ(std::memcmp(&file[120637], "BIG.GIF", 8), 0);
    EXPECT_EQ(std::memcmp(&file[120887 + 8], "VUEPAK3", 8), 0);
    load(file);
    ASSERT_EQ(tail.count, 1);
    EXPECT_EQ(int32_t(records[0].gif_offset), 50994);
    EXPECT_EQ(int32_t(records[0].gif_length), 69643);
}

// The loader walks back from the tail, so records[] is in reverse order of writing. The offsets
// still count from the start of the file: 300, then 300 + 40 + 250 = 590, then 590 + 1500 + 250 =
// 2340.
TEST_F(Loader, IndexZeroIsThePictureWrittenLast)
{
    Bytes image = filled(300, 9);
    std::vector<BoundPicture> pictures = {
        {"FIRST.GIF", filled(40, 1)}, {"SECOND.GIF", filled(1500, 2)}, {"THIRD.GIF", filled(11, 3)}};
    load(make_container(image, pictures));
    ASSERT_EQ(tail.count, 3);
    EXPECT_STREQ(records[0].file_name, "THIRD.GIF");
    EXPECT_STREQ(records[1].file_name, "SECOND.GIF");
    EXPECT_STREQ(records[2].file_name, "FIRST.GIF");
    EXPECT_EQ(int32_t(records[2].gif_offset), 300);
    EXPECT_EQ(int32_t(records[1].gif_offset), 300 + 40 + 250);
    EXPECT_EQ(int32_t(records[0].gif_offset), 300 + 40 + 250 + 1500 + 250);
}

TEST_F(Loader, CountAboveFiveReadsTheFivePicturesWrittenLast)
{
    std::vector<BoundPicture> pictures;
    for (int i = 0; i < 7; i++)
        pictures.push_back({"P" + std::to_string(i) + ".GIF", filled(20 + i, (uint8_t)i)});
    // A count of 7 matches the pictures present and 9 exceeds them; both are cut to 5. Walking
    // back from the tail then gives P6 to P2, and P0 and P1 are not reached.
    for (int16_t count : {7, 9}) {
        TailValues values;
        values.count = count;
        load(make_container(filled(100, 5), pictures, values));
        ASSERT_EQ(tail.count, 5);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(records[i].file_name, "P" + std::to_string(6 - i) + ".GIF");
    }
}

// The file holds 'X' as the eighth magic byte and still loads. After the load that byte is 0 in
// memory, so tail.magic can be used as a terminated string.
TEST_F(Loader, MagicLastByteIsNotExamined)
{
    TailValues values;
    values.magic_last = 'X';
    load(make_container(filled(100, 5), {{"A.GIF", filled(30, 1)}}, values));
    EXPECT_EQ(tail.count, 1);
    EXPECT_EQ(tail.magic[7], 0);
}

// Each record is found from the length in the record after it, so one wrong length shifts all
// earlier ones. B's data really start at 380; a length of 60 puts them at 370, and A's record is
// then read ten bytes too early.
TEST_F(Loader, WrongLengthMisplacesTheEarlierRecordsButLoads)
{
    std::vector<BoundPicture> pictures = {{"A.GIF", filled(30, 1)}, {"B.GIF", filled(50, 2)}};
    Bytes file = make_container(filled(100, 5), pictures);
    // B's record claims 60 bytes instead of 50.
    put_i32(file, file.size() - 16 - 250 + 70, 60);
    load(file);
    ASSERT_EQ(tail.count, 2);
    EXPECT_EQ(int32_t(records[0].gif_offset), 100 + 30 + 250 - 10);
    EXPECT_NE(int32_t(records[1].gif_offset), 100);
}

// The file has 10 + 30 + 250 + 16 = 306 bytes. A's data start at 10, so the record before them
// would have to start at -240. Such a record comes back with an empty name, and the count stays 5.
TEST_F(Loader, RecordsBeforeTheStartOfTheFileReadAsEmpty)
{
    TailValues values;
    values.count = 5;
    load(make_container(filled(10, 5), {{"A.GIF", filled(30, 1)}}, values));
    ASSERT_EQ(tail.count, 5);
    EXPECT_STREQ(records[0].file_name, "A.GIF");
    EXPECT_EQ(records[1].file_name[0], 0);
}

using LoaderDeath = Loader;

TEST_F(LoaderDeath, BadTailsEndTheProgram)
{
    // In this style each EXPECT_EXIT starts the test program afresh for its child process, so the
    // exit and the globals changed by load() do not touch the parent. The empty pattern accepts
    // whatever is printed to stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TailValues zero;
    zero.count = 0;
    EXPECT_EXIT(load(make_container(filled(100, 5), {}, zero)), ::testing::ExitedWithCode(1), "");
    TailValues negative;
    negative.count = -1;
    EXPECT_EXIT(load(make_container(filled(100, 5), {}, negative)), ::testing::ExitedWithCode(1), "");
    TailValues other;
    other.magic = "VUEPAK2";
    EXPECT_EXIT(load(make_container(filled(100, 5), {{"A.GIF", filled(30, 1)}}, other)),
                ::testing::ExitedWithCode(1), "");
    // These two files have no tail at all: 5000 bytes of pattern without the magic, and a file
    // shorter than the 16 bytes of a tail.
    EXPECT_EXIT(load(filled(5000, 3)), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(load(Bytes()), ::testing::ExitedWithCode(1), "");
}

// A record no converter writes: a mode outside -1..6, or a name that fills
// its whole field. Modes -1..6 and a name of 69 characters load.
TEST_F(LoaderDeath, ImplausibleRecordsEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The name field has 70 bytes, so 69 characters leave room for the terminating zero and 70 do
    // not. The modes sit on both sides of the limits -1 and 6; 0x4141 is what two letters read as
    // a mode would give.
    const struct {
        int16_t mode;
        size_t name_length;
        bool loads;
    } cases[] = {
        {-1, 5, true},     {0, 5, true},       {5, 5, true},     {6, 69, true},
        {-2, 5, false},    {7, 5, false},      {0x4141, 5, false}, {-32768, 5, false},
        {0, 70, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", name of " +
                     std::to_string(c.name_length));
        BoundPicture picture{"", filled(30, 1)};
        picture.mode = c.mode;
        Bytes file = make_container(filled(100, 5), {picture});
        // With a single picture the record lies directly before the 16-byte tail. Its name field
        // comes first, so the memset writes the name in place, without a terminator of its own.
        size_t record = file.size() - 16 - 250;
        std::memset(&file[record], 'N', c.name_length);
        if (c.loads) {
            load(file);
            EXPECT_EQ(records[0].mode, c.mode);
            EXPECT_EQ(std::strlen(records[0].file_name), c.name_length);
        } else {
            EXPECT_EXIT(load(file), ::testing::ExitedWithCode(1), "");
        }
    }
}

// A one-picture program whose tail says more: the record read from the
// program bytes in front of the picture is no record.
TEST_F(LoaderDeath, RecordsReadFromProgramBytesEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TailValues values;
    values.count = 5;
    // The 400 bytes are more than one record, so the second record read, at 150 to 399, consists
    // of 0xA7 alone. Its name has no terminator and its mode is negative and far below -1.
    Bytes junk(400, 0xA7);
    EXPECT_EXIT(load(make_container(junk, {{"A.GIF", filled(30, 1)}}, values)),
                ::testing::ExitedWithCode(1), "");
}

TEST(ResetRecords, SetsOptionFieldsAndKeepsTheRest)
{
    PictureRecord record;
    // The fill value differs from both 0 and -1, so a byte that reset_records() leaves alone can
    // be told from one it sets.
    std::memset(&record, 0x5A, sizeof record);
    std::strcpy(record.file_name, "KEEP.GIF");
    record.gif_length = 777;
    record.gif_offset = 888;
    records = &record;
    tail.count = 1;
    reset_records();
    // The record is on the stack. A pointer left here would be passed to free() by the next Loader
    // test.
    records = nullptr;

    EXPECT_STREQ(record.file_name, "KEEP.GIF");
    EXPECT_EQ(int32_t(record.gif_length), 777);
    EXPECT_EQ(int32_t(record.gif_offset), 888);
    EXPECT_EQ(int32_t(record.mode), -1);
    for (int16_t v : {record.fade_in, record.fade_out, record.dissolve, record.autoscale,
                      record.stop_key, record.password, record.bounce_in, record.bounce_out,
                      record.reserved_140, record.reserved_142, record.reserved_144})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(int32_t(record.delay), 0);
    EXPECT_EQ(int32_t(record.reserved_150), 0);
    for (uint8_t b : record.reserved_96)
        EXPECT_EQ(b, 0);
    for (uint8_t b : record.reserved_146)
        EXPECT_EQ(b, 0x5A);
    for (uint8_t b : record.reserved_151)
        EXPECT_EQ(b, 0x5A);
}

}  // namespace
