/*
 * Checks what a GlyphSet holds for the 256 bytes of code page 437: the bytes to send, and whether
 * they are meant for the terminal's alternate character set. One test compares chosen glyphs on
 * four kinds of terminal, each described by an encoding function and its letter pairs. The other
 * walks whole tables for control bytes, then looks at the UTF-8 form.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/terminal_profile.h"

namespace bulleteer {
namespace {

std::string asciiOnly(char32_t c) {
  return c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string();
}

std::string latin1(char32_t c) {
  return c < 0x100 ? std::string(1, static_cast<char>(c)) : std::string();
}

// Pairs as in terminfo's acsc: the VT100 letter of a glyph, then the byte that shows it. This list
// has neither '0' nor 'h', so the full block falls back to '#' and the light shade to 'a'.
constexpr std::string_view kXtermLetters = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
constexpr std::string_view kScreenLetters =
    "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

TEST(GlyphSet, EachGlyphGoesOutInTheBestFormTheTerminalHas) {
  const GlyphSet xterm = GlyphSet::charsetGlyphs(asciiOnly, kXtermLetters, "", "\x1b(0", "\x1b(B");
  const GlyphSet screen = GlyphSet::charsetGlyphs(asciiOnly, kScreenLetters, "", "\x0e", "\x0f");
  const GlyphSet western = GlyphSet::charsetGlyphs(latin1, kXtermLetters, "", "\x1b(0", "\x1b(B");
  const GlyphSet noAlternate = GlyphSet::charsetGlyphs(asciiOnly, "", "", "", "");
  struct Case {
    const char* what;
    const GlyphSet& set;
    std::uint8_t byte;
    std::string bytes;
    bool alternate;
  } cases[] = {
      {"a letter", xterm, 'A', "A", false},
      {"a single line", xterm, 0xC4, "q", true},
      {"a double corner as the single one", xterm, 0xC9, "l", true},
      {"a cross of mixed lines", screen, 0xD7, "n", true},
      {"the full block where the set has it", screen, 0xDB, "0", true},
      {"the full block where it has not", xterm, 0xDB, "#", false},
      {"the upper half block", xterm, 0xDF, "\"", false},
      {"the light shade", screen, 0xB0, "h", true},
      {"the light shade as the checkerboard", xterm, 0xB0, "a", true},
      {"a degree sign", xterm, 0xF8, "f", true},
      {"an accented letter in ASCII", xterm, 0x82, "e", false},
      {"an accented letter in Latin-1", western, 0x82, "\xe9", false},
      {"a line in Latin-1, which has none", western, 0xB3, "x", true},
      {"a line without an alternate set", noAlternate, 0xC4, "-", false},
      {"a smiley of the control range", xterm, 0x01, "o", false},
      {"an arrow", screen, 0x1A, "+", true},
      {"NUL is a blank", xterm, 0x00, " ", false},
      {"the blank 0xFF", western, 0xFF, " ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set.bytes[c.byte], c.bytes) << c.what;
    // The flag matters as much as the bytes: a 'q' sent outside the alternate set shows the letter
    // instead of a line.
    EXPECT_EQ(c.set.alternate[c.byte], c.alternate) << c.what;
  }
}

// Whatever the character set, no glyph goes out as a byte the terminal would act on or show
// as some other glyph.
TEST(GlyphSet, NoGlyphIsSentAsAControl) {
  for (const GlyphSet& set :
       {GlyphSet::charsetGlyphs(asciiOnly, kXtermLetters, "", "\x1b(0", "\x1b(B"),
        GlyphSet::charsetGlyphs(latin1, kScreenLetters, "", "\x0e", "\x0f"),
        // A broken acsc that maps letters to controls is not believed.
        GlyphSet::charsetGlyphs(asciiOnly, "q\x1bx\x0e", "", "\x0e", "\x0f")}) {
    for (int b = 0; b < 256; ++b) {
      ASSERT_FALSE(set.bytes[b].empty()) << b;
      for (char c : set.bytes[b]) {
        // Through unsigned char, because a signed char holding 0xE9 is negative and would count as
        // a byte below 0x20.
        const auto u = static_cast<unsigned char>(c);
        EXPECT_FALSE(u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) << "byte " << b;
      }
    }
  }
  // UTF-8 stays out of the loop above, as its continuation bytes can fall into 0x80 to 0x9F:
  // U+2580 is E2 96 80.
  const GlyphSet utf8 = GlyphSet::utf8Glyphs();
  std::string expected;
  cp437::appendUtf8(expected, U'▀');
  EXPECT_EQ(utf8.bytes[0xDF], expected);
  EXPECT_TRUE(utf8.alternate.none());
}

}  // namespace
}  // namespace bulleteer
