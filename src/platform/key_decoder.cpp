#include "platform/key_decoder.h"

#include <array>
#include <string_view>

#include "common/text.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace bulleteer {

namespace {

using namespace keys;

void pushKey(std::deque<std::uint8_t>& out, std::uint8_t scan) {
  out.push_back(kExtended);
  out.push_back(scan);
}

bool isParameter(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool isIntermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool isFinal(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool isDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

// Length of the UTF-8 character that lead starts; 0 where no character starts with it.
std::size_t utf8LengthOf(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether byte may follow the bytes so far: overlong forms, surrogates and code points past
// U+10FFFF are rejected at their second byte.
bool continuesUtf8(std::string_view sofar, std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) return false;
  if (sofar.size() != 1) return true;
  switch (static_cast<std::uint8_t>(sofar[0])) {
    case 0xE0:
      return byte >= 0xA0;
    case 0xED:
      return byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90;
    case 0xF4:
      return byte <= 0x8F;
    default:
      return true;
  }
}

char32_t decodeUtf8(std::string_view bytes) {
  auto lead = static_cast<std::uint8_t>(bytes[0]);
  char32_t c = lead & (0x7F >> bytes.size());
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    c = (c << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
  }
  return c;
}

// The numeric parameters of a control sequence, as far as keys use them.
struct Parameters {
  bool valid = true;  // only digits and semicolons
  int count = 0;
  std::array<int, 2> value{};  // the first two; an empty field is 0
};

Parameters parseParameters(std::string_view text) {
  Parameters p;
  if (text.empty()) return p;
  p.count = 1;
  int field = 0;
  for (char ch : text) {
    auto b = static_cast<std::uint8_t>(ch);
    if (b == ';') {
      ++p.count, ++field;
    } else if (isDigit(b)) {
      if (field < 2 && p.value[field] < 10'000) p.value[field] = p.value[field] * 10 + (b - '0');
    } else {
      p.valid = false;
    }
  }
  return p;
}

// The VT220 editing and function keys, CSI n ~ (and rxvt's CSI n $, ^, @ for their shifted
// and controlled forms); 0 for a number that is no key we know.
std::uint8_t tildeKeyScan(int n) {
  constexpr std::array<std::uint8_t, 25> kScans = {
      0,         kScanHome, kScanInsert, kScanDelete, kScanEnd, kScanPgUp, kScanPgDn,
      kScanHome, kScanEnd,  0,           0,           kScanF1,  kScanF2,   kScanF3,
      kScanF4,   kScanF5,   0,           kScanF6,     kScanF7,  kScanF8,   kScanF9,
      kScanF10,  0,         kScanF11,    kScanF12};
  return n >= 0 && n < static_cast<int>(kScans.size()) ? kScans[static_cast<std::size_t>(n)] : 0;
}

// Arrows, Home and End share their final letter between CSI and SS3; rxvt sends the lower-case
// letters for shifted (CSI) and controlled (SS3) arrows. 0 for another letter.
std::uint8_t cursorKeyScan(std::uint8_t finalByte) {
  switch (finalByte) {
    case 'A':
    case 'a':
      return kScanUp;
    case 'B':
    case 'b':
      return kScanDown;
    case 'C':
    case 'c':
      return kScanRight;
    case 'D':
    case 'd':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    default:
      return 0;
  }
}

// F1-F4 on P-S, as SS3 and as CSI with modifiers send them; 0 for another letter.
std::uint8_t functionKeyScan(std::uint8_t finalByte) {
  if (finalByte < 'P' || finalByte > 'S') return 0;
  return static_cast<std::uint8_t>(kScanF1 + (finalByte - 'P'));
}

void decodeCsi(std::string_view parameterText, std::uint8_t finalByte,
               std::deque<std::uint8_t>& out) {
  // Private markers (<, =, >, ?) and intermediates belong to reports and mouse events, not keys.
  Parameters p = parseParameters(parameterText);
  if (!p.valid) return;
  if (std::uint8_t scan = cursorKeyScan(finalByte)) return pushKey(out, scan);
  if (std::uint8_t scan = functionKeyScan(finalByte)) {
    // CSI 1;m P-S carry modifiers. CSI row;col R is also the cursor-position report, so R is
    // F3 only with a modifier xterm can send (2-16); a report from row 1 is all that is lost.
    bool plain = p.count == 0;
    bool modified = p.count <= 2 && p.value[0] == 1;
    if (finalByte == 'R')
      modified = p.count == 2 && p.value[0] == 1 && p.value[1] >= 2 && p.value[1] <= 16;
    if (plain || modified) pushKey(out, scan);
    return;
  }
  if (finalByte == 'Z') return pushKey(out, kScanShiftTab);
  bool rxvtModified = (finalByte == '$' || finalByte == '^' || finalByte == '@') && p.count == 1;
  if (finalByte == '~' || rxvtModified) {
    if (std::uint8_t scan = tildeKeyScan(p.value[0])) pushKey(out, scan);
  }
}

void decodeSs3(std::string_view parameterText, std::uint8_t finalByte,
               std::deque<std::uint8_t>& out) {
  if (!parseParameters(parameterText).valid) return;
  if (std::uint8_t scan = cursorKeyScan(finalByte)) return pushKey(out, scan);
  if (std::uint8_t scan = functionKeyScan(finalByte)) return pushKey(out, scan);
  // The keypad in application mode: Enter, =, and * + , - . / 0-9 on j to y.
  constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (finalByte == 'M') {
    out.push_back(13);
  } else if (finalByte == 'X') {
    out.push_back('=');
  } else if (finalByte >= 'j' && finalByte <= 'y') {
    out.push_back(static_cast<std::uint8_t>(kKeypad[finalByte - 'j']));
  }
}

// Alt and a character, as terminals that send Meta as Esc pass it. The digits stand in for the
// function keys, which many terminals keep for themselves.
void decodeAlt(std::uint8_t ch, std::deque<std::uint8_t>& out) {
  if (ch >= '1' && ch <= '9') return pushKey(out, static_cast<std::uint8_t>(kScanF1 + ch - '1'));
  if (ch == '0') return pushKey(out, kScanF10);
  // The letter rows of the keyboard, each with the scan code of its first key.
  struct Row {
    std::string_view letters;
    std::uint8_t firstScan;
  };
  constexpr std::array<Row, 3> kRows = {{{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}}};
  auto upper = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  for (const Row& row : kRows) {
    if (auto at = row.letters.find(upper); at != std::string_view::npos) {
      return pushKey(out, static_cast<std::uint8_t>(row.firstScan + at));
    }
  }
  // Alt with anything else has no key of its own here and is dropped.
}

}  // namespace

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, std::int64_t nowUs,
                      std::deque<std::uint8_t>& out) {
  if (bytes.empty()) return;
  expire(nowUs, out);
  for (std::uint8_t byte : bytes) step(byte, out);
  lastByteUs_ = nowUs;
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
  // A partial UTF-8 character waits without a deadline: alone it stands for nothing, and the
  // next byte either completes it or drops it.
  if (state_ == State::Ground) return std::nullopt;
  return lastByteUs_ + kEscapeTimeoutUs;
}

void KeyDecoder::expire(std::int64_t nowUs, std::deque<std::uint8_t>& out) {
  if (std::optional<std::int64_t> due = deadline(); due && nowUs >= *due) giveUp(out);
}

void KeyDecoder::step(std::uint8_t byte, std::deque<std::uint8_t>& out) {
  switch (state_) {
    case State::Ground:
      return pending_.empty() ? ground(byte, out) : utf8(byte, out);
    case State::Escape:
      return escape(byte, out);
    case State::Csi:
      return csi(byte, out);
    case State::CsiBracket:
      return csiBracket(byte, out);
    case State::Ss3:
      return ss3(byte, out);
    case State::AltUtf8:
      return utf8(byte, out);
    case State::Discard:
      return discard(byte, out);
  }
}

void KeyDecoder::ground(std::uint8_t byte, std::deque<std::uint8_t>& out) {
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte == 0x7F || byte == 0x08) {
    out.push_back(8);  // Backspace, whichever of the two the terminal sends
  } else if (byte == 0x00) {
    pushKey(out, kScanCtrl2);  // a bare 0 would make the next key read as a scan code
  } else if (byte < 0x80) {
    out.push_back(byte);
  } else if (std::size_t length = utf8LengthOf(byte)) {
    pending_.assign(1, static_cast<char>(byte));
    utf8Length_ = length;
  }
}

void KeyDecoder::utf8(std::uint8_t byte, std::deque<std::uint8_t>& out) {
  if (!continuesUtf8(pending_, byte)) return restartWith(byte, out);
  pending_.push_back(static_cast<char>(byte));
  if (pending_.size() < utf8Length_) return;
  if (state_ == State::Ground) {
    // A glyph whose code is a control byte (♪ is 13, ← is 27) would act as Enter or Esc, not
    // stand in the text: like any character without a typable code, it inserts nothing.
    const std::optional<std::uint8_t> code = cp437::fromUnicode(decodeUtf8(pending_));
    if (code && *code >= 0x20) out.push_back(*code);
  }
  reset();  // Alt with a character beyond ASCII is dropped with it
}

void KeyDecoder::escape(std::uint8_t byte, std::deque<std::uint8_t>& out) {
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (byte == kCarriageReturn || byte == kLineFeed) {
    // Alt+Enter has no key of its own, like Alt with a letter; taken as Esc and Enter, it would
    // open the editor's options and choose from them at once.
    reset();
  } else if (byte < 0x20 || byte == 0x7F) {
    // Esc and then a key such as Backspace or another Esc, typed quickly: both count.
    out.push_back(kEsc);
    reset();
    ground(byte, out);
  } else if (byte < 0x80) {
    decodeAlt(byte, out);
    reset();
  } else if (std::size_t length = utf8LengthOf(byte)) {
    state_ = State::AltUtf8;
    pending_.assign(1, static_cast<char>(byte));
    utf8Length_ = length;
  } else {
    reset();
  }
}

// Keeps a parameter byte of a sequence; past the limit the rest is dropped unseen, so garbage
// cannot grow memory.
void KeyDecoder::holdParameter(std::uint8_t byte) {
  pending_.push_back(static_cast<char>(byte));
  if (pending_.size() > kMaxParameterBytes) {
    pending_.clear();
    state_ = State::Discard;
  }
}

void KeyDecoder::csi(std::uint8_t byte, std::deque<std::uint8_t>& out) {
  if (pending_.empty() && byte == '[') {
    state_ = State::CsiBracket;
  } else if (byte == '$' && !pending_.empty() &&
             pending_.find_first_not_of("0123456789") == std::string::npos) {
    decodeCsi(pending_, byte, out);  // rxvt ends its shifted keys with $
    reset();
  } else if (isParameter(byte) || isIntermediate(byte)) {
    holdParameter(byte);
  } else if (isFinal(byte)) {
    decodeCsi(pending_, byte, out);
    reset();
  } else {
    restartWith(byte, out);
  }
}

void KeyDecoder::csiBracket(std::uint8_t byte, std::deque<std::uint8_t>& out) {
  if (byte >= 'A' && byte <= 'E') {
    pushKey(out, static_cast<std::uint8_t>(kScanF1 + byte - 'A'));
    reset();
  } else if (isFinal(byte)) {
    reset();
  } else {
    restartWith(byte, out);
  }
}

void KeyDecoder::ss3(std::uint8_t byte, std::deque<std::uint8_t>& out) {
  if (isParameter(byte)) {
    holdParameter(byte);
  } else if (isFinal(byte)) {
    decodeSs3(pending_, byte, out);
    reset();
  } else if (pending_.empty()) {
    pushKey(out, kScanAltO);  // ESC O and no sequence after it: Alt+O, then the next key
    reset();
    ground(byte, out);
  } else {
    restartWith(byte, out);
  }
}

void KeyDecoder::discard(std::uint8_t byte, std::deque<std::uint8_t>& out) {
  if (isFinal(byte)) {
    reset();
  } else if (!isParameter(byte) && !isIntermediate(byte)) {
    restartWith(byte, out);
  }
}

void KeyDecoder::restartWith(std::uint8_t byte, std::deque<std::uint8_t>& out) {
  reset();
  ground(byte, out);
}

void KeyDecoder::giveUp(std::deque<std::uint8_t>& out) {
  if (state_ == State::Escape) out.push_back(kEsc);
  if (state_ == State::Ss3 && pending_.empty()) pushKey(out, kScanAltO);
  // Anything else unfinished is a broken sequence and goes without a trace.
  reset();
}

void KeyDecoder::reset() {
  state_ = State::Ground;
  pending_.clear();
  utf8Length_ = 0;
}

}  // namespace bulleteer
