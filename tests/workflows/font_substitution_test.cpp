/*
 * Checks how a pair of from and to texts rewrites the lines of a news text, and how a pair is
 * named in its menu entry. A local helper builds the pairs in memory, except for one that comes
 * through the configuration parser. The rewriting cases each fill some lines, apply their pair
 * once and compare the lines with literal results. One test then sends the lines through the news
 * formatter and parser, to show that a replacement keeps the line structure.
 */
#include "workflows/font_substitution.h"

#include <gtest/gtest.h>

#include <string>

namespace bulleteer {
namespace {

// A pair as the configuration reader leaves it: the texts in the first positions, zeros after.
FontSubstitution pair(std::string_view from, std::string_view to) {
  // Callers keep both texts within the buffers; the longest used here has thirty characters.
  FontSubstitution p;
  p.from.length = static_cast<std::uint8_t>(from.size());
  p.to.length = static_cast<std::uint8_t>(to.size());
  for (std::size_t i = 0; i < from.size(); ++i)
    p.from.buffer[i] = static_cast<std::uint8_t>(from[i]);
  for (std::size_t i = 0; i < to.size(); ++i) p.to.buffer[i] = static_cast<std::uint8_t>(to[i]);
  return p;
}

TEST(FontSubstitution, RewritesEveryCharacterOfTheLinesByThePair) {
  struct Case {
    const char* name;
    FontSubstitution pair;
    std::string line;
    std::string expected;
  };
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  const std::string thirtyTo = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$";
  // The steps run over the whole line, one position of the from text after another. With ab to bc,
  // a becomes b and then b becomes c, so a ends as c. With ba to cb, ab becomes ac and then bc;
  // the new b stays because the step for b is over.
  const Case cases[] = {
      {"replacements chain in the order of the from text", pair("ab", "bc"), "a b ab ba c",
       "c c cc cc c"},
      {"a match does not go back to the positions before it", pair("ba", "cb"), "ab", "bc"},
      {"a blank in the from text changes the filling blanks", pair(" e", "_E"), "the end   ",
       "thE_End___"},
      {"all thirty positions take part", pair(thirty, thirtyTo), "z 3 0 a", "Z $ ! A"},
      {"a to text shorter than its from text leaves the rest alone", pair("abc", "X"), "cab",
       "cXb"},
      {"an empty to text changes nothing", pair("abc", ""), "abc", "abc"},
      {"bytes above 127 are characters like the others", pair("\xB0\xDB", "\xDBx"), "\xB0\xDB",
       "xx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewsText text;
    text[1] = c.line;
    text[15] = c.line;
    applyFontSubstitution(c.pair, text);
    EXPECT_EQ(text[1], c.expected);
    EXPECT_EQ(text[15], c.expected);
    for (int i = 2; i <= 14; ++i) EXPECT_EQ(text[i], "") << "a line never visited stays empty";
    // Positions past the end of the to text hold zeros, and one copied into the line would show
    // here.
    EXPECT_EQ(text[1].find('\0'), std::string::npos);
  }
}

struct Substitution {
  FontSubstitution pair;
  std::string line;
  std::string expected;
};

TEST(FontSubstitution, NoPairPutsALineOrFileEndIntoALine) {
  // The configuration's lines end at CR, not at a lone LF, so a to text can hold one; a to text
  // from elsewhere may hold anything.
  Config config;
  ASSERT_EQ(parseConfig("15\r\nabc\r\nx\ny\r\n", config), ConfigRead::Ok);
  const FontSubstitution fromFile = config.fontSubstitutions[0];
  ASSERT_EQ(fromFile.to.text(), "x\ny");
  const std::string endings("\r\n\x1A", 3);
  // A replacement that is CR, LF or \x1A is skipped while the rest of its pair still applies: in
  // dcba, d becomes + and b becomes -, but c and a stay.
  const Substitution cases[] = {
      {fromFile, "a b c", "x b y"},
      {pair("abc", endings), "cab", "cab"},
      {pair("abcd", std::string("\r-\x1A+", 4)), "dcba", "+c-a"},
  };
  for (const Substitution& c : cases) {
    SCOPED_TRACE(c.line);
    NewsText text;
    for (int i = 1; i <= kNewsLines; ++i) text[i] = c.line;
    applyFontSubstitution(c.pair, text);
    NewsText readBack;
    parseNewsText(formatNewsText(text), readBack);
    for (int i = 1; i <= kNewsLines; ++i) {
      EXPECT_EQ(text[i], c.expected);
      EXPECT_EQ(readBack[i], text[i]) << "line " << i << " reads back as it was shown";
    }
  }
}

// Longer texts are cut to five characters and shorter ones are not filled up, so an empty pair
// leaves just the blanks around the arrow.
TEST(FontSubstitution, MenuEntriesShowFiveCharactersOfEachText) {
  EXPECT_EQ(fontSubstitutionEntry(1, pair("abcdefgh", "ABCDEFGH")),
            "FONT-SUBSTiTUTiON-EFFECT #01 ( abcde => ABCDE )");
  EXPECT_EQ(fontSubstitutionEntry(3, pair("ab", "")), "FONT-SUBSTiTUTiON-EFFECT #03 ( ab =>  )");
  EXPECT_EQ(fontSubstitutionEntry(2, pair("", "")), "FONT-SUBSTiTUTiON-EFFECT #02 (  =>  )");
}

}  // namespace
}  // namespace bulleteer
