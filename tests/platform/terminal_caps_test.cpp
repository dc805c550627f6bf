#include "platform/terminal_caps.h"

#include <gtest/gtest.h>

#include <string>

namespace bulleteer {
namespace {

std::string asciiOnly(char32_t c) {
  return c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string();
}

TerminalCheck check(const char* term, const char* colorterm, bool utf8 = true) {
  return checkTerminal(term, colorterm, readTerminfo(term), utf8, asciiOnly);
}

// Through the terminfo database of this machine, as a user's terminal would be read.
TEST(TerminalCaps, ProfilesFromTheTerminfoEntries) {
  struct Case {
    const char* term;
    const char* colorterm;
    ColourDepth colours;
    bool cursorStyles, backColourErase;
    PaletteControl palette;
  } cases[] = {
      {"xterm", "", ColourDepth::Palette256, true, true, PaletteControl::None},
      {"xterm-256color", "", ColourDepth::Palette256, true, true, PaletteControl::Osc4},
      {"xterm-256color", "truecolor", ColourDepth::TrueColour, true, true, PaletteControl::Osc4},
      {"xterm-256color", "24bit", ColourDepth::TrueColour, true, true, PaletteControl::Osc4},
      {"xterm-16color", "", ColourDepth::Palette16, true, true, PaletteControl::Osc4},
      {"xterm-direct", "", ColourDepth::TrueColour, true, true, PaletteControl::None},
      // screen passes no 24-bit colour on, whatever the terminal outside it says.
      {"screen", "truecolor", ColourDepth::Palette16, false, false, PaletteControl::None},
      {"screen-256color", "", ColourDepth::Palette256, false, false, PaletteControl::None},
      {"screen.xterm-256color", "truecolor", ColourDepth::Palette256, true, false,
       PaletteControl::None},
      {"tmux-256color", "", ColourDepth::Palette256, true, false, PaletteControl::None},
      {"tmux-256color", "truecolor", ColourDepth::TrueColour, true, false, PaletteControl::None},
      {"linux", "", ColourDepth::Palette16, false, true, PaletteControl::LinuxConsole},
      {"linux", "truecolor", ColourDepth::Palette16, false, true, PaletteControl::LinuxConsole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " / " + c.colorterm);
    ASSERT_TRUE(readTerminfo(c.term).has_value()) << "no terminfo entry on this machine";
    const TerminalCheck result = check(c.term, c.colorterm);
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(result.profile.colours, c.colours);
    EXPECT_EQ(result.profile.cursorStyles, c.cursorStyles);
    EXPECT_EQ(result.profile.backColourErase, c.backColourErase);
    EXPECT_EQ(result.profile.palette, c.palette);
    // No entry here declares synchronized output; every one says it reports the cursor.
    EXPECT_FALSE(result.profile.synchronizedOutput);
    EXPECT_TRUE(result.profile.answersCursorQuery);
    EXPECT_TRUE(result.profile.glyphs.utf8);
  }
}

TEST(TerminalCaps, MovesBeyondTheVt100OnlyWhereTheEntryDeclaresThem) {
  struct Case {
    const char* term;
    bool ech, hpa, indn;
  } cases[] = {
      {"vt100", false, false, false}, {"xterm-256color", true, true, true},
      {"screen", false, true, true},  {"tmux-256color", false, true, true},
      {"linux", true, true, false},   {"no-such-terminal-anywhere", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const TerminalProfile profile = check(c.term, "").profile;
    EXPECT_EQ(profile.eraseCharacters, c.ech);
    EXPECT_EQ(profile.columnAddress, c.hpa);
    EXPECT_EQ(profile.scrollUp, c.indn);
  }
}

// Without colours in the entry, or wherever NO_COLOR asks for none, the screen is drawn with
// the terminal's own attribute sequences, their padding left to the terminal's speed. Bold,
// reverse video and underline are the same in every entry here; blink and plain differ.
TEST(TerminalCaps, MonochromeWhereTheTerminalHasNoColoursOrNoneAreWanted) {
  struct Case {
    const char* term;
    const char* colorterm;
    bool noColour;
    const char* blink;  // null: a colour terminal
    const char* plain;
  } cases[] = {
      {"vt100", "", false, "\x1b[5m", "\x1b[m\x0f"},
      {"vt220", "", false, "\x1b[5m", "\x1b[m\x1b(B"},
      // No blink in the entry: the program blinks the glyphs itself.
      {"xterm-mono", "", false, "", "\x1b[m"},
      {"xterm-256color", "truecolor", true, "\x1b[5m", "\x1b(B\x1b[m"},
      {"linux", "", true, "\x1b[5m", "\x1b[m\x0f"},
      {"no-such-terminal-anywhere", "", true, "\x1b[5m", "\x1b[0m"},
      {"xterm-256color", "", false, nullptr, nullptr},
      {"screen", "", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.noColour ? " NO_COLOR" : ""));
    const TerminalCheck result =
        checkTerminal(c.term, c.colorterm, readTerminfo(c.term), true, asciiOnly, c.noColour);
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(result.profile.colours == ColourDepth::Monochrome, c.blink != nullptr);
    if (c.blink == nullptr) continue;
    const MonochromeSequences& m = result.profile.monochrome;
    EXPECT_EQ(m.bold, "\x1b[1m");
    EXPECT_EQ(m.reverse, "\x1b[7m");
    EXPECT_EQ(m.underline, "\x1b[4m");
    EXPECT_EQ(m.blink, c.blink);
    EXPECT_EQ(m.plain, c.plain);
    // Nothing of the palette is touched on a screen without colours.
    EXPECT_FALSE(result.profile.setsPalette());
  }
}

TEST(TerminalCaps, TerminalsThatCannotRunTheProgram) {
  struct Case {
    const char* term;
    const char* problemPart;
  } cases[] = {
      {"dumb", "cannot place the cursor"},
      {"", "TERM is not set"},
  };
  for (const Case& c : cases) {
    const TerminalCheck result = check(c.term, "");
    EXPECT_NE(result.problem.find(c.problemPart), std::string::npos)
        << c.term << ": " << result.problem;
  }
}

TEST(TerminalCaps, AnUnknownTerminalGetsWhatWorksAlmostEverywhere) {
  const TerminalCheck result = check("no-such-terminal-anywhere", "truecolor");
  EXPECT_EQ(result.problem, "");
  EXPECT_EQ(result.profile.colours, ColourDepth::Palette16);
  EXPECT_FALSE(result.profile.cursorStyles);
  EXPECT_FALSE(result.profile.synchronizedOutput);
  EXPECT_FALSE(result.profile.backColourErase);
  EXPECT_FALSE(result.profile.setsPalette());
  // Nearly every terminal says where its cursor is; one that does not costs no wait when it
  // answers the attributes' question.
  EXPECT_TRUE(result.profile.answersCursorQuery);
}

TEST(TerminalCaps, TheLocaleThatNamesTheCharacterSet) {
  struct Case {
    const char *lcAll, *lcCtype, *lang;
    bool utf8;
  } cases[] = {
      {"", "", "C.UTF-8", true},
      {"", "", "en_US.utf8", true},
      {"", "", "de_DE.UTF-8@euro", true},
      {"", "", "sr_RS.Utf8@latin", true},
      {"", "", "", false},
      {"", "", "C", false},
      {"", "", "POSIX", false},
      {"", "", "en_US.ISO-8859-1", false},
      {"", "", "en_US", false},
      {"", "", "UTF-8", false},  // no character set part: a locale of that name, loaded
      {"", "", "de_DE.UTF-16", false},
      // LC_ALL over LC_CTYPE over LANG, the first that is set and not empty.
      {"C", "", "en_US.UTF-8", false},
      {"", "C", "en_US.UTF-8", false},
      {"", "en_US.UTF-8", "C", true},
      {"en_US.UTF-8", "C", "C", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll) + " | " + c.lcCtype + " | " + c.lang);
    EXPECT_EQ(localeNamesUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8);
  }
}

TEST(TerminalCaps, ANonUtf8LocaleDrawsLinesThroughTheAlternateCharacterSet) {
  struct Case {
    const char* term;
    std::string enter;
  } cases[] = {{"xterm", "\x1b(0"}, {"screen", "\x0e"}, {"linux", "\x0e"}, {"vt220", "\x1b(0"}};
  for (const Case& c : cases) {
    const GlyphSet glyphs = check(c.term, "", false).profile.glyphs;
    EXPECT_FALSE(glyphs.utf8) << c.term;
    EXPECT_EQ(glyphs.enter, c.enter) << c.term;
    EXPECT_TRUE(glyphs.alternate[0xC4]) << c.term;  // ─
    EXPECT_EQ(glyphs.bytes[0xC4], "q") << c.term;
    EXPECT_EQ(glyphs.bytes['A'], "A") << c.term;
  }
}

}  // namespace
}  // namespace bulleteer
