#include "workflows/font_substitution.h"

#include "common/text.h"

namespace bulleteer {
namespace {

constexpr std::size_t kShownLength = 5;

}  // namespace

std::string fontSubstitutionEntry(int number, const FontSubstitution& pair) {
  std::string entry = "FONT-SUBSTiTUTiON-EFFECT #0" + std::to_string(number) + " ( ";
  entry += cutText(pair.from.text(), kShownLength);
  entry += " => ";
  entry += cutText(pair.to.text(), kShownLength);
  entry += " )";
  return entry;
}

void applyFontSubstitution(const FontSubstitution& pair, NewsText& text) {
  for (int i = 1; i <= kNewsLines; ++i) {
    for (char& character : text[i]) {
      for (std::size_t k = 0; k < kSubstitutionLength; ++k) {
        // A position that the to text never filled holds 0: it changes nothing, so no NUL
        // byte reaches a news file.
        const std::uint8_t to = pair.to.buffer[k];
        if (static_cast<std::uint8_t>(character) == pair.from.buffer[k] && to != 0) {
          character = static_cast<char>(to);
        }
      }
    }
  }
}

}  // namespace bulleteer
