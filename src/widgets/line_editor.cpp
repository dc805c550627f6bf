#include "widgets/line_editor.h"

#include "common/text.h"

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;

// What F1 to F10 insert, in key order; the editor screen's legend shows the same pairs.
constexpr std::string_view kFunctionKeyBlocks = "░▒▓█▀▄▌▐■∙"_cp437;

// The at most n characters of text from position p (1-based) on; empty past the end or for
// n of 0 or less. A position before the first counts as the first.
std::string part(const std::string& text, int p, int n) {
  p = std::max(p, 1);
  if (n <= 0 || static_cast<std::size_t>(p) > text.size()) return {};
  return text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n));
}

[[noreturn]] void haltOnBadField(Console& console) {
  console.clearScreen();
  console.writeLine("ERROR - X,Y or L are not sensible values !");
  console.writeLine("Programm halted.");
  for (int i = 0; i < 5; ++i) console.writeText(keys::kBell);
  console.haltProgram(0);
}

class Field {
 public:
  Field(std::string& text, int length, int cursor) : text_(text), L_(length), c_(cursor) {}

  int cursor() const { return c_; }

  // Shifts the rest of the line right; the last character drops out of a full line.
  void insert(std::uint8_t ch) {
    text_ = part(text_, 1, c_ - 1) + static_cast<char>(ch) + part(text_, c_, L_ - c_);
    ++c_;
    keepInRange();
  }
  // Removes the character left of the cursor; a full line stays full.
  void backspace() {
    if (c_ <= 1) return;
    text_ = part(text_, 1, c_ - 2) + part(text_, c_, L_ - c_ + 1) + blanks(5);
    --c_;
  }
  // Removes the character under the cursor.
  void erase() {
    if (c_ == 1) {
      text_ = part(text_, 2, L_) + blanks(1);
    } else {
      text_ = part(text_, 1, c_ - 1) + part(text_, c_ + 1, L_ - c_) + blanks(7);
    }
  }
  void moveTo(int column) { c_ = column; }
  void moveToEnd() { c_ = L_; }
  void moveBy(int columns) { c_ += columns; }
  // The cursor stops at the last column, and the first where the field has none.
  void keepInRange() {
    if (c_ > L_) c_ = L_;
    if (c_ < 1) c_ = 1;
  }
  void cut() { text_ = part(text_, 1, L_); }

 private:
  std::string& text_;
  int L_;
  int c_;
};

// A key with a character: inserted when the mode takes it.
void typed(Field& field, std::uint8_t k, std::uint8_t mode) {
  if (k == keys::kBackspace) return field.backspace();
  if (k < 32) return;
  const bool digit = k >= '0' && k <= '9';
  if (mode == 1 || digit) field.insert(k);
}

// A key without a character. Returns the key that ends the edit, or 0.
std::uint8_t extended(Field& field, std::uint8_t e, std::uint8_t mode) {
  std::uint8_t ends = 0;
  switch (e) {
    case keys::kScanUp:
    case keys::kScanDown:
    case keys::kEnter:
    case keys::kEsc:
      ends = e;
      break;
    case keys::kBackspace:
      field.backspace();
      break;
    case keys::kScanHome:
      field.moveTo(1);
      break;
    case keys::kScanEnd:
      if (mode != 0) field.moveToEnd();
      break;
    case keys::kScanRight:
      if (mode != 0) field.moveBy(1);
      break;
    case keys::kScanLeft:
      if (mode != 0) field.moveBy(-1);
      break;
    case keys::kScanDelete:
      field.erase();
      break;
    default:
      if (e >= keys::kScanF1 && e <= keys::kScanF10) {
        field.insert(static_cast<std::uint8_t>(kFunctionKeyBlocks[e - keys::kScanF1]));
      }
      break;
  }
  field.keepInRange();
  return ends;
}

}  // namespace

void LineEditor(Console& console, EditorState& editor, std::int16_t x, std::int16_t y,
                std::int16_t length, std::uint8_t mode, std::string& text) {
  console.cursorBlock();
  if (x > 79 || x < 1 || y < 1 || y > 25 || x + length > 79) haltOnBadField(console);

  const int L = length;
  int start = editor.editCursor;
  if (text.empty()) {
    text = blanks(L);
    start = 1;
  }
  Field field(text, L, start);
  std::uint8_t endingKey = 0;
  while (endingKey == 0) {
    console.setTextColor(15);
    console.setTextBackground(0);
    console.gotoXY(x, y);
    // A title read from the index may hold any byte: each shows as its glyph.
    console.writeGlyphs(text);
    console.gotoXY(x + field.cursor() - 1, y);
    const std::uint8_t k = console.readKey();
    if (k == keys::kExtended) {
      endingKey = extended(field, console.readKey(), mode);
    } else {
      typed(field, k, mode);
    }
    field.cut();
    if (k == keys::kEnter || k == keys::kEsc) endingKey = k;
  }
  editor.editExitKey = endingKey;
  console.cursorHide();
  editor.editCursor = static_cast<std::int16_t>(field.cursor());
}

}  // namespace bulleteer
