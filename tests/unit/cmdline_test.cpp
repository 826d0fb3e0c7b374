// Names, option values, the command line of the converter and list files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "cmdline/options.h"
#include "container/container.h"
#include "driver/driver.h"
#include "test_files.h"

using namespace vuepak_test;

namespace {

// One call of default_extension and the name it should leave. Without force a bare name gains the
// extension and a name with one dot keeps its own, but a last part with two dots still has its
// last extension replaced, as A.B.C becoming A.B.GIF shows. With force an existing extension is
// replaced too.
struct DotCase {
    const char* name;
    const char* extension;
    bool force;
    const char* result;
};

TEST(DotRule, GivesOrReplacesExtensions)
{
    const DotCase cases[] = {
        {"PIC", ".GIF", false, "PIC.GIF"},
        {"PIC.GIF", ".EXE", false, "PIC.GIF"},
        {"PIC.GIF", ".EXE", true, "PIC.EXE"},
        {"PIC.LST", ".EXE", false, "PIC.LST"},
        {"A.B.C", ".GIF", false, "A.B.GIF"},
        {"..\\PIC", ".GIF", false, "..\\PIC.GIF"},
        // The rule looks at the last part of a path only.
        {"..\\PIC.TXT", ".GIF", false, "..\\PIC.TXT"},
        {".\\PIC", ".GIF", false, ".\\PIC.GIF"},
        {"./PIC", ".GIF", false, "./PIC.GIF"},
        {"V1.0/PIC.DAT", ".GIF", false, "V1.0/PIC.DAT"},
        {"V1.0\\PIC", ".GIF", false, "V1.0\\PIC.GIF"},
        {"A.B\\C.D.E", ".GIF", false, "A.B\\C.D.GIF"},
        {"D:PIC", ".EXE", false, "D:PIC.EXE"},
        {"X.Y:PIC.GIF", ".EXE", true, "X.Y:PIC.EXE"},
        {"", ".EXE", false, ".EXE"},
        {"PIC", ".EXE", true, "PIC.EXE"},
    };
    for (const DotCase& c : cases) {
        // The function edits the name in place, so each literal is copied into a buffer with room
        // to grow.
        char name[100];
        std::strcpy(name, c.name);
        ASSERT_NE(default_extension(name, sizeof name, c.extension, c.force), nullptr);
        EXPECT_STREQ(name, c.result) << c.name << " " << c.extension << " " << c.force;
    }
}

TEST(DotRule, RefusesToOverrunTheName)
{
    // ABCDEF.GIF takes 10 characters and a terminator. Eight bytes are too few, and the name must
    // then stay as it was; the 11 bytes of the second buffer fit exactly.
    char name[8] = "ABCDEF";
    EXPECT_EQ(default_extension(name, sizeof name, ".GIF", false), nullptr);
    EXPECT_STREQ(name, "ABCDEF");
    char fits[11] = "ABCDEF";
    EXPECT_STREQ(default_extension(fits, sizeof fits, ".GIF", false), "ABCDEF.GIF");
}

TEST(Strings, UpperCopyAndSubstring)
{
    char out[16];
    // Only ASCII letters change case: the byte E4 comes through as it is. The size counts the
    // terminator, so a size of 4 leaves three characters.
    EXPECT_STREQ(upper_copy(out, sizeof out, "pic-1.gif\xe4z"), "PIC-1.GIF\xe4Z");
    EXPECT_STREQ(upper_copy(out, 4, "abcdef"), "ABC");
    // Positions count from 1, so position 2 skips the @. A length past the end gives what is
    // there, and a start past the end gives an empty string.
    EXPECT_STREQ(substring(out, sizeof out, "@slides", 2, 6), "slides");
    EXPECT_STREQ(substring(out, sizeof out, "/MODE=2", 1, 6), "/MODE=");
    EXPECT_STREQ(substring(out, sizeof out, "abc", 2, 10), "bc");
    EXPECT_STREQ(substring(out, sizeof out, "abc", 2, 0), "");
    EXPECT_STREQ(substring(out, sizeof out, "abc", 4, 1), "");
    EXPECT_STREQ(substring(out, sizeof out, "@", 2, 0), "");
}

TEST(Options, ValuesAreDecimalKeptAsSixteenBits)
{
    // Parsing skips leading white space and stops at the first character that is not a digit. Only
    // the low 16 bits stay: 70000 - 65536 = 4464, and 32768 turns into -32768.
    const struct {
        const char* text;
        int16_t value;
    } cases[] = {
        {"9", 9}, {"-3", -3}, {"", 0}, {"2x", 2}, {"  7", 7}, {"+5", 5},
        {"x5", 0}, {"70000", 4464}, {"-70000", -4464}, {"32768", -32768}, {"\t13", 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(option_value(c.text), c.value) << '"' << c.text << '"';
}

// The converter's state as the driver leaves it before the parser runs.
class ConverterLine : public ::testing::Test {
protected:
    // The tests run inside the temporary folder, so relative names given to the parser are looked
    // up there and not in the source tree. own_path names a small file that takes the place of the
    // converter program.
    void SetUp() override
    {
        ASSERT_EQ(getcwd(old_dir_, sizeof old_dir_), old_dir_);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        std::snprintf(own_path, sizeof own_path, "%s", dir_.file("CONV.EXE").c_str());
        write_text(own_path, "converter");
        reset();
    }
    void TearDown() override
    {
        // records is cleared after the free because the next test's reset frees it again. The old
        // folder is restored here, before dir_ is destroyed and its folder removed.
        free(records);
        records = nullptr;
        ASSERT_EQ(chdir(old_dir_), 0);
    }
    // Fresh converter state: the logo record, reset.
    void reset()
    {
        // Tests call this again between parses, since a parse changes records, tail and
        // output_name. records is freed here and in TearDown, so it has to come from the malloc
        // family.
        free(records);
        std::memset(&tail, 0, sizeof tail);
        tail.count = 1;
        std::memcpy(tail.magic, CONTAINER_MAGIC, 8);
        records = static_cast<PictureRecord*>(calloc(1, sizeof(PictureRecord)));
        std::strcpy(records[0].file_name, LOGO_FILE_NAME);
        records[0].gif_length = LOGO_GIF_LENGTH;
        reset_records();
        output_name[0] = 0;
        is_viewer = 0;
    }
    // args is a copy, which gives the parser writable strings that live until it returns. The
    // pointers are taken after own_path is inserted, because the insertion moves the strings; the
    // closing null is not part of the count.
    void parse(std::vector<std::string> args)
    {
        args.insert(args.begin(), own_path);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        parse_command_line((int)args.size(), argv.data());
    }

    TempDir dir_;
    char old_dir_[4096];
};

TEST_F(ConverterLine, NamesAndOptions)
{
    // Each row gives the arguments, then the names and options expected from them. A mode is held
    // to 0 to 5, so 9 gives 5 and -3 gives 0, while -1 means that no mode was given; an empty
    // value counts as 0. A picture that itself ends in .EXE gets the default output name, which
    // keeps the output from taking the picture's name.
    const struct {
        std::vector<std::string> args;
        const char* picture;
        const char* output;
        int16_t mode, autoscale, stop_key, cycle;
    } cases[] = {
        {{"pic"}, "PIC.GIF", "PIC.EXE", -1, 0, 0, 0},
        {{"pic.gif"}, "PIC.GIF", "PIC.EXE", -1, 0, 0, 0},
        {{"pic.gif", "show"}, "PIC.GIF", "SHOW.EXE", -1, 0, 0, 0},
        {{"pic.exe"}, "PIC.EXE", "VUEPAK.EXE", -1, 0, 0, 0},
        {{"pic", "out.bin"}, "PIC.GIF", "OUT.BIN", -1, 0, 0, 0},
        {{"/mode=9", "pic"}, "PIC.GIF", "PIC.EXE", 5, 0, 0, 0},
        {{"pic", "/MODE=-3"}, "PIC.GIF", "PIC.EXE", 0, 0, 0, 0},
        {{"pic", "/mode="}, "PIC.GIF", "PIC.EXE", 0, 0, 0, 0},
        {{"pic", "/mode=2x"}, "PIC.GIF", "PIC.EXE", 2, 0, 0, 0},
        {{"pic", "/stopkey=", "/cycle=3"}, "PIC.GIF", "PIC.EXE", -1, 0, 0, 3},
        {{"pic", "/StopKey=32", "/autoscalex"}, "PIC.GIF", "PIC.EXE", -1, 1, 32, 0},
        // With no name the output is named after the record's name.
        {{"/mode=1"}, LOGO_FILE_NAME, "MARVOLTI.EXE", 1, 0, 0, 0},
        // The dot rule on the last part of a path only.
        {{"./pic"}, "./PIC.GIF", "./PIC.EXE", -1, 0, 0, 0},
        {{"v1.0/pic.dat"}, "V1.0/PIC.DAT", "V1.0/PIC.EXE", -1, 0, 0, 0},
        // An output naming a folder or a drive only: the default name there.
        {{"pic", "sub\\"}, "PIC.GIF", "SUB\\PIC.EXE", -1, 0, 0, 0},
        {{"v1.0\\pic.gif", "sub/"}, "V1.0\\PIC.GIF", "SUB/PIC.EXE", -1, 0, 0, 0},
        {{"pic", "d:"}, "PIC.GIF", "D:PIC.EXE", -1, 0, 0, 0},
        {{"pic", ""}, "PIC.GIF", "PIC.EXE", -1, 0, 0, 0},
        {{"pic", "sub\\.."}, "PIC.GIF", "SUB\\..\\PIC.EXE", -1, 0, 0, 0},
        {{"a", "b", "/mode=1", "/autoscale", "/cycle=2", "/stopkey=13"}, "A.GIF", "B.EXE", 1, 1, 13, 2},
    };
    // Both folders have lower-case names, while the names expected in the rows that use them are
    // in upper case.
    ASSERT_EQ(mkdir(dir_.file("sub").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir_.file("v1.0").c_str(), 0777), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        reset();
        parse(c.args);
        EXPECT_STREQ(records[0].file_name, c.picture);
        EXPECT_STREQ(output_name, c.output);
        // The conversion hands EXPECT_EQ a temporary instead of a reference to the field inside
        // the record.
        EXPECT_EQ(int32_t(records[0].mode), c.mode);
        EXPECT_EQ(int32_t(records[0].autoscale), c.autoscale);
        EXPECT_EQ(tail.stop_key, c.stop_key);
        EXPECT_EQ(tail.cycle, c.cycle);
    }
}

// A program built with a cycle the viewer refuses could only fail.
TEST_F(ConverterLine, CycleOutsideZeroToThreeIsRefused)
{
    // In this style the child process starts the test binary again and runs this test from its
    // beginning, so SetUp also runs there, with a temporary folder of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The check works on the 16-bit value: 65540 - 65536 = 4 is refused just like a plain 4.
    for (const char* cycle : {"/cycle=4", "/cycle=-1", "/cycle=65540"}) {
        SCOPED_TRACE(cycle);
        reset();
        EXPECT_EXIT(parse({"pic", cycle}), ::testing::ExitedWithCode(1), "");
    }
    reset();
    parse({"pic", "/cycle=65539"});  // the low 16 bits: 3
    EXPECT_EQ(tail.cycle, 3);
}

TEST_F(ConverterLine, AtSignAfterTheFirstArgumentIsAName)
{
    // Only a first argument is taken as a list; here the @ stays in the name, which gets upper
    // case and .EXE like any other output.
    parse({"pic", "@out"});
    EXPECT_STREQ(output_name, "@OUT.EXE");
}

TEST_F(ConverterLine, LongNamesAreCutForThePictureAndNeverOverrun)
{
    // The record keeps 69 characters, while picture_name gives the name in full. With 67 letters
    // the extension itself is cut: 67 + 4 = 71, so two characters go and .G remains.
    std::string name(80, 'p');
    parse({name, "out"});
    EXPECT_STREQ(output_name, "OUT.EXE");
    EXPECT_EQ(std::strlen(records[0].file_name), 69u);
    EXPECT_EQ(std::string(records[0].file_name), std::string(69, 'P'));
    EXPECT_EQ(std::string(picture_name(0)), std::string(80, 'P') + ".GIF");
    std::string sixty_seven(67, 'q');
    reset();
    parse({sixty_seven, "out"});
    EXPECT_EQ(std::string(records[0].file_name), std::string(67, 'Q') + ".G");
    EXPECT_EQ(std::string(picture_name(0)), std::string(67, 'Q') + ".GIF");
}

// The output is named after the whole picture name, never after the part
// the record keeps; one too long for the output name is refused.
TEST_F(ConverterLine, OutputIsNamedAfterTheWholePictureName)
{
    // Both names are longer than the 69 characters a record keeps, so an output built from the
    // record would come out too short here.
    parse({std::string(80, 'p') + ".gif"});
    EXPECT_STREQ(output_name, (std::string(80, 'P') + ".EXE").c_str());
    reset();
    parse({std::string(200, 'p')});
    EXPECT_STREQ(output_name, (std::string(200, 'P') + ".EXE").c_str());
}

TEST_F(ConverterLine, ProbeLeavesAnExistingOutputUnchangedAndCreatesNothing)
{
    // The old content shows whether the parser's look at the output truncated or rewrote the file;
    // the second parse shows that looking for a missing one does not leave an empty file behind.
    write_text(dir_.file("SHOW.EXE"), "old program");
    parse({"pic", "show"});
    EXPECT_EQ(read_bytes(dir_.file("SHOW.EXE")), Bytes({'o', 'l', 'd', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm'}));
    reset();
    parse({"pic", "new"});
    EXPECT_FALSE(file_exists(dir_.file("NEW.EXE")));
}

TEST_F(ConverterLine, FindsAnExistingOutputWhateverTheCaseOfItsName)
{
    // The name is reported in upper case although the file found has a lower-case one, and no
    // second file may appear beside it.
    write_text(dir_.file("show.exe"), "x");
    parse({"pic", "show"});
    EXPECT_STREQ(output_name, "SHOW.EXE");
    EXPECT_FALSE(file_exists(dir_.file("SHOW.EXE")));
}

// List files.
class ListFile : public ConverterLine {
protected:
    // The file is written in upper case and asked for in lower case, so each test that uses this
    // helper also depends on the list being found whatever its case. The list goes in front of the
    // other arguments because an @ further on is an ordinary name.
    void list(const std::string& text, std::vector<std::string> more = {})
    {
        write_text(dir_.file("SLIDES.LST"), text);
        more.insert(more.begin(), "@slides.lst");
        parse(more);
    }
};

TEST_F(ListFile, OneRecordPerLine)
{
    list("a\nb.gif\nc\n");
    ASSERT_EQ(tail.count, 3);
    EXPECT_STREQ(records[0].file_name, "A.GIF");
    EXPECT_STREQ(records[1].file_name, "B.GIF");
    EXPECT_STREQ(records[2].file_name, "C.GIF");
    // A list starts with stop key 27, unlike the single pictures in NamesAndOptions, which start
    // with 0.
    EXPECT_EQ(tail.stop_key, 27);
    EXPECT_EQ(tail.cycle, 0);
    EXPECT_EQ(tail.keep_screen, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(int32_t(records[i].mode), -1);
        EXPECT_EQ(int32_t(records[i].gif_offset), 0);
    }
}

TEST_F(ListFile, OptionsOnALineInAnyOrder)
{
    // The second line holds two names and the last one wins. Modes are limited as on the command
    // line, so 8 gives 5, and /AUTOSCALEFOO counts because only the start of the option is
    // compared.
    list("/mode=3 pic /autoscale\none two\n/mode=8 x\n/AUTOSCALEFOO y\n");
    EXPECT_STREQ(records[0].file_name, "PIC.GIF");
    EXPECT_EQ(int32_t(records[0].mode), 3);
    EXPECT_EQ(int32_t(records[0].autoscale), 1);
    EXPECT_STREQ(records[1].file_name, "TWO.GIF");
    EXPECT_EQ(int32_t(records[1].mode), -1);
    EXPECT_EQ(int32_t(records[2].mode), 5);
    EXPECT_EQ(int32_t(records[3].autoscale), 1);
}

TEST_F(ListFile, CountsLinesAsTheyCome)
{
    // The first row has seven lines but gives five records, where reading stops. The row with
    // carriage returns shows that they do not add records of their own.
    const struct {
        const char* text;
        int16_t count;
    } cases[] = {
        {"a\nb\nc\nd\ne\nf\ng\n", 5},
        {"a\n\nb\n", 3},         // a blank line takes a record
        {"a\nb\n\n", 3},         // so does an empty last line
        {"a\nb", 2},             // a last line without a line end is read
        {"a\n   ", 1},           // but not one of spaces only
        {"a\n  \t", 2},          // a tab is more than spaces
        {"a\r\nb\r\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        list(c.text);
        EXPECT_EQ(tail.count, c.count);
    }
}

// On Linux a line is read whole however long; its name is opened whole.
TEST_F(ListFile, LongLinesAreReadWhole)
{
    // The option behind the 300 letters shows that the rest of the line is not dropped, and the b
    // line that no leftover piece is taken for a record.
    std::string line = std::string(300, 'x') + " /mode=2\n";
    list(line + "b\n");
    ASSERT_EQ(tail.count, 2);
    EXPECT_EQ(std::string(records[0].file_name), std::string(69, 'X'));
    EXPECT_EQ(std::string(picture_name(0)), std::string(300, 'X') + ".GIF");
    EXPECT_EQ(int32_t(records[0].mode), 2);
    EXPECT_STREQ(records[1].file_name, "B.GIF");
}

TEST_F(ListFile, NameOfSixtySevenCharactersEndsInGi)
{
    list(std::string(67, 'n') + "\n");
    EXPECT_EQ(std::string(records[0].file_name), std::string(67, 'N') + ".G");
}

TEST_F(ListFile, OutputNameComesFromTheListOrTheLastArgument)
{
    // A list name without an extension is opened as it stands, and the output is named after it.
    // When several plain names follow the list, the last one names the output, with options
    // allowed between them.
    write_text(dir_.file("SHOW"), "a\n");
    parse({"@show"});
    EXPECT_STREQ(output_name, "SHOW.EXE");
    reset();
    list("a\n", {"first", "/cycle=1", "last", "/stopkey=32"});
    EXPECT_STREQ(output_name, "LAST.EXE");
    EXPECT_EQ(tail.cycle, 1);
    EXPECT_EQ(tail.stop_key, 32);
}

TEST_F(ListFile, ListWithAnExtensionNeverBecomesTheOutput)
{
    // The list's own .LST is replaced by .EXE; keeping it would make the output name the list file
    // itself.
    list("a\n");
    EXPECT_STREQ(output_name, "SLIDES.EXE");
}

}  // namespace

namespace {

TEST_F(ListFile, ListNameOfAnyLengthNamesTheOutput)
{
    // The name is longer than a record's 69 characters. It is used once with an output given and
    // once alone, where all 110 letters must return in the output name.
    std::string name(110, 'l');
    write_text(dir_.file(name), "a\n");
    parse({"@" + name, "out"});
    EXPECT_STREQ(output_name, "OUT.EXE");
    EXPECT_EQ(tail.count, 1);
    reset();
    parse({"@" + name});
    EXPECT_STREQ(output_name, (std::string(110, 'L') + ".EXE").c_str());
}

}  // namespace
