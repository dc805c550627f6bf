// What the host sends around the program's frames, read from a sink.
#include "platform/terminal_output.h"
#include "support/terminal_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace bulleteer {
namespace {

// A sink that keeps what it is sent. take() hands the bytes over and leaves the string empty, so a
// check sees only what was sent since the last take().
struct Recorder final : OutputSink {
  std::string bytes;
  void write(std::string_view more) override { bytes += more; }
  std::string take() { return std::exchange(bytes, {}); }
};

// Every cell 'x' in the attribute, light grey showing on black; the cursor hidden.
Frame filled(std::uint8_t attribute) {
  Frame frame;
  for (int i = 0; i < kScreenCells; ++i) {
    // Two bytes a cell, character then attribute: cell 1 fills video[2] and video[3].
    frame.video[i * 2] = 'x';
    frame.video[i * 2 + 1] = attribute;
  }
  frame.written.set();
  // Colour 7 needs a value unlike the background's: a glyph in its background's own colour may go
  // out as a blank, and the tests look for 'x'.
  frame.dac[kColourToDacEntry[7]] = {42, 42, 42};
  frame.cursorShape = CursorShape::Hidden;
  return frame;
}

// The time is passed in with each call, so the edge of a phase can be tried to the microsecond.
// The letter 'x' marks drawn glyphs: present in the on phase, gone in the off phase.
TEST(TerminalOutput, ABlinkingFrameIsDrawnAgainAtEachPhaseAndOnlyThen) {
  Recorder sink;
  TerminalOutput output(testing::paletteXterm(), sink);
  output.take(filled(0x87));  // blinking light grey on black
  EXPECT_FALSE(output.nextBlinkUs()) << "a phase due before the frame showed";
  output.draw(0);
  EXPECT_NE(sink.take().find('x'), std::string::npos);
  ASSERT_EQ(output.nextBlinkUs(), kBlinkHalfPeriodUs);
  output.blink(kBlinkHalfPeriodUs - 1);
  EXPECT_EQ(sink.take(), "") << "drawn again within its phase";
  output.blink(kBlinkHalfPeriodUs);
  const std::string hidden = sink.take();
  EXPECT_EQ(hidden.find('x'), std::string::npos) << "the glyphs show in the off phase";
  EXPECT_EQ(output.nextBlinkUs(), 2 * kBlinkHalfPeriodUs);
  output.blink(2 * kBlinkHalfPeriodUs);
  EXPECT_NE(sink.take().find('x'), std::string::npos);

  // 0x07 is 0x87 without its blink bit. Drawing it must also drop the deadline that the blinking
  // frame left behind.
  output.take(filled(0x07));
  output.draw(3 * kBlinkHalfPeriodUs);
  EXPECT_FALSE(output.nextBlinkUs()) << "a phase due for a frame that does not blink";
}

TEST(TerminalOutput, TheNoticeTakesTheScreenAndGoesWithItsOwnBytes) {
  Recorder sink;
  TerminalOutput output(testing::paletteXterm(), sink);
  output.take(filled(0x07));
  output.draw(0);
  // Drops the frame's bytes, so that the notice's own start can be checked from byte 0.
  sink.take();
  output.showNotice({60, 20});
  const std::string notice = sink.take();
  // Six bytes: ESC 7, then the four of ESC [0m. The first ESC is in octal, which stops after three
  // digits; in hex the 7 would be read as part of the number.
  EXPECT_EQ(notice.substr(0, 6), "\0337\x1b[0m");  // the renderer's cursor and colours kept
  EXPECT_NE(notice.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_NE(notice.find("this one is 60"), std::string::npos);
  EXPECT_FALSE(output.frameShown());

  // Large again: the notice erased, nothing beside the 80x25, every cell drawn again.
  output.showScreen({100, 30}, true, 0);
  const std::string back = sink.take();
  EXPECT_NE(back.find("\x1b[2J"), std::string::npos);
  // Column 81 is the first beside the 80 columns and row 26 the first below the 25 rows, so these
  // two erasures leave the screen itself alone.
  EXPECT_NE(back.find("\x1b[1;81H\x1b[K"), std::string::npos);
  EXPECT_NE(back.find("\x1b[26;1H\x1b[J"), std::string::npos);
  EXPECT_EQ(std::count(back.begin(), back.end(), 'x'), kScreenCells);
  EXPECT_TRUE(output.frameShown());
}

TEST(TerminalOutput, TheEndHandsTheTerminalBackFromEveryState) {
  struct Case {
    const char* what;
    bool frame, tooSmall, freshLine;
    std::string_view has;  // among the last bytes
  } cases[] = {
      {"before any frame: the cursor back where the shell left it", false, false, false,
       "\x1b[7;13H"},
      {"the last frame finished", true, false, false, "\x1b[?25h"},
      {"too small: the notice erased, the cursor home", true, true, false, "\x1b[H\x1b[2J"},
      {"ended by a signal: a fresh line", true, false, true, "\x1b[?7h\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder sink;
    TerminalOutput output(testing::paletteXterm(), sink);
    if (c.frame) output.take(filled(0x07));
    // Column 13, row 7; the sequence names the row first, hence 7;13 in the first case.
    output.end(c.tooSmall, CursorPosition{13, 7}, c.freshLine);
    const std::string out = sink.take();
    EXPECT_NE(out.find(c.has), std::string::npos) << ::testing::PrintToString(out);
    EXPECT_NE(out.find("\x1b]104\x1b\\"), std::string::npos) << "the palette not reset";
    EXPECT_NE(out.find("\x1b[?7h"), std::string::npos) << "autowrap left off";
    // No case calls draw(), so a frame that was only taken has to go out from end() itself, unless
    // the terminal is too small for it.
    EXPECT_EQ(out.find('x') != std::string::npos, c.frame && !c.tooSmall);
  }
}

TEST(TerminalOutput, TheResetBytesUndoWhateverAFrameMayHaveLeftOn) {
  TerminalProfile profile = testing::paletteXterm();
  // Set so that the reset must also close a synchronized update that was cut off half way.
  profile.synchronizedOutput = true;
  Recorder sink;
  const std::string reset = TerminalOutput(profile, sink).resetBytes();
  // Resetting the scroll region moves the cursor home, so that part stands between a cursor save
  // and restore.
  for (std::string_view part : {"\x1b[?2026l", "\x1b[0m", "\x1b]104\x1b\\", "\0337\x1b[r\0338",
                                "\x1b[?25h", "\x1b[?7h", "\x1b[0 q"}) {
    EXPECT_NE(reset.find(part), std::string::npos) << ::testing::PrintToString(std::string(part));
  }
  EXPECT_EQ(reset.substr(reset.size() - 2), "\r\n");
  EXPECT_EQ(sink.bytes, "") << "the reset bytes were sent";
}

}  // namespace
}  // namespace bulleteer
