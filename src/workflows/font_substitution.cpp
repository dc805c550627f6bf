#include "workflows/font_substitution.h"

#include "common/text.h"
#include "store/text_file.h"

namespace bulleteer {
namespace {

constexpr std::size_t kShownLength = 5;

// A byte that would end the line or the file when the news file is read back (the
// configuration's line rule lets a lone line feed into a to text) would shift every later line
// of the item; a NUL is what a to buffer holds where its text never reached.
bool staysInLine(std::uint8_t byte) {
  return byte != 0 && byte != kCarriageReturn && byte != kLineFeed && byte != kEndOfFileByte;
}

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
        const std::uint8_t to = pair.to.buffer[k];
        if (static_cast<std::uint8_t>(character) == pair.from.buffer[k] && staysInLine(to)) {
          character = static_cast<char>(to);
        }
      }
    }
  }
}

}  // namespace bulleteer
