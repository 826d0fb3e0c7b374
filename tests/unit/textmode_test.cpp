// Saving the text mode found at start and coming back to it.
#include <gtest/gtest.h>

#include "pcvideo/pcvideo.h"
#include "svga/svga.h"

namespace {

pcvideo::Config start_in(int mode, int rows, bool font_info = true)
{
    pcvideo::Config config;
    config.text_mode = mode;
    config.text_rows = rows;
    config.font_info_call = font_info;
    return config;
}

void enter_graphics()
{
    BiosRegs regs = {};
    regs.ax = 0x0013;
    video_bios(&regs);
    ASSERT_TRUE(pcvideo::screen().graphics);
}

TEST(TextMode, ColourTwentyFiveRowsComesBackWithoutTheFont)
{
    pcvideo::reset(start_in(3, 25));
    EXPECT_EQ(text_rows(), 25);
    int16_t saved = save_text_mode();
    EXPECT_EQ(saved, 3);
    enter_graphics();
    set_text_mode(saved);
    pcvideo::Screen s = pcvideo::screen();
    EXPECT_FALSE(s.graphics);
    EXPECT_EQ(s.mode, 3);
    EXPECT_EQ(s.height, 25);
    EXPECT_EQ(s.char_height, 16);
    EXPECT_EQ(pcvideo::print_screen_selects(), 0);
    EXPECT_EQ(pcvideo::bios_data(0x10) & 0x30, 0x20);
    EXPECT_EQ(pcvideo::bios_data(0x87) & 0x01, 0);
}

TEST(TextMode, FiftyRowsComeBackWithTheSmallFont)
{
    pcvideo::reset(start_in(3, 50));
    EXPECT_EQ(text_rows(), 50);
    int16_t saved = save_text_mode();
    EXPECT_EQ(saved, 0x103);
    enter_graphics();
    set_text_mode(saved);
    pcvideo::Screen s = pcvideo::screen();
    EXPECT_EQ(s.mode, 3);
    EXPECT_EQ(s.height, 50);
    EXPECT_EQ(s.char_height, 8);
    EXPECT_EQ(pcvideo::cursor_shape(), 0x0607);
    EXPECT_EQ(pcvideo::bios_data(0x87) & 0x01, 0x01);
    EXPECT_EQ(pcvideo::print_screen_selects(), 1);
}

TEST(TextMode, WithoutTheFontInformationCallTwentyFiveRowsAreAssumed)
{
    pcvideo::reset(start_in(3, 50, false));
    EXPECT_EQ(text_rows(), 25);
    EXPECT_EQ(save_text_mode(), 3);
}

TEST(TextMode, MonochromeSetsTheEquipmentBitsFirst)
{
    pcvideo::reset(start_in(7, 25));
    int16_t saved = save_text_mode();
    EXPECT_EQ(saved, 7);
    enter_graphics();
    set_text_mode(saved);
    EXPECT_EQ(pcvideo::screen().mode, 7);
    EXPECT_EQ(pcvideo::bios_data(0x10) & 0x30, 0x30);

    set_text_mode(3);
    EXPECT_EQ(pcvideo::bios_data(0x10) & 0x30, 0x20);
}

TEST(TextMode, RestoreWithNothingSavedSetsModeThree)
{
    pcvideo::reset(start_in(7, 25));
    int16_t kept = saved_text_mode;
    saved_text_mode = 3;
    enter_graphics();
    restore_text_mode();
    saved_text_mode = kept;
    EXPECT_EQ(pcvideo::screen().mode, 3);
    EXPECT_FALSE(pcvideo::screen().graphics);
}

}  // namespace
