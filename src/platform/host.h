// What stands in for DOS, the BIOS and the VGA: the one interface the console talks to.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <utility>

namespace bulleteer {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;
inline constexpr int kVideoBytes = kScreenCells * 2;

// Mode 3 refreshes at about 70.086 Hz; the attribute blink is 16 frames on and 16 off.
inline constexpr double kRetraceHz = 70.086;
inline constexpr std::int64_t kBlinkHalfPeriodUs = static_cast<std::int64_t>(16 * 1e6 / kRetraceHz);

// Mode 3's attribute controller: colour numbers 0-15 show through these DAC entries.
inline constexpr std::array<std::uint8_t, 16> kColourToDacEntry = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                   56, 57, 58, 59, 60, 61, 62, 63};

// One DAC entry, each component 0-63 as the VGA holds it.
struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// A 6-bit DAC component as an 8-bit colour value: 0, 21, 42, 63 become 00, 55, AA, FF.
constexpr std::uint8_t dacTo8Bit(std::uint8_t v) {
  return static_cast<std::uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}

// An attribute byte as the VGA's text mode reads it: the foreground colour 0-15 in the low four
// bits, the background 0-7 above it, and the top bit the blink.
constexpr int foregroundOf(std::uint8_t attribute) {
  return attribute & 0x0F;
}
constexpr int backgroundOf(std::uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
constexpr bool blinks(std::uint8_t attribute) {
  return (attribute & 0x80) != 0;
}

enum class CursorShape : std::uint8_t {
  Underline,  // the standard text-mode cursor
  Block,      // upper half of the cell
  Hidden,
};

// Everything the display shows at one moment.
struct Frame {
  std::array<std::uint8_t, kVideoBytes> video{};  // character, attribute; row by row
  std::bitset<kScreenCells> written;  // cells the program has put something in since it started
  int cursorColumn = 1;               // 1-80
  int cursorRow = 1;                  // 1-25
  CursorShape cursorShape = CursorShape::Underline;
  std::array<Rgb6, 256> dac{};
  std::uint64_t scrolls = 0;  // whole-screen scrolls since the start, so a renderer can follow
  std::uint64_t bells = 0;    // bells rung since the start

  std::uint8_t character(int column, int row) const { return video[cellIndex(column, row) * 2]; }
  std::uint8_t attribute(int column, int row) const {
    return video[cellIndex(column, row) * 2 + 1];
  }
  static constexpr int cellIndex(int column, int row) {
    return (row - 1) * kScreenColumns + (column - 1);
  }
  // The DAC entry that colour number 0-15 shows through.
  Rgb6 colour(int number) const { return dac[kColourToDacEntry[number]]; }
};

// Local date and time of day, as DOS reports them.
struct LocalTime {
  std::uint16_t year = 1980, month = 1, day = 1, dayOfWeek = 2;  // 0 is Sunday
  std::uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

// A calendar time from the C library as DOS reports it (no leap second).
inline LocalTime toLocalTime(const std::tm& t, int hundredths) {
  LocalTime time;
  time.year = static_cast<std::uint16_t>(t.tm_year + 1900);
  time.month = static_cast<std::uint16_t>(t.tm_mon + 1);
  time.day = static_cast<std::uint16_t>(t.tm_mday);
  time.dayOfWeek = static_cast<std::uint16_t>(t.tm_wday);
  time.hour = static_cast<std::uint16_t>(t.tm_hour);
  time.minute = static_cast<std::uint16_t>(t.tm_min);
  time.second = static_cast<std::uint16_t>(std::min(t.tm_sec, 59));
  time.hundredths = static_cast<std::uint16_t>(hundredths);
  return time;
}

struct CursorPosition {
  int column = 1;
  int row = 1;
};

// Thrown to end the program; only main and tests catch it. A terminating signal is re-raised by
// main once the terminal is restored.
struct ProgramEnd {
  ProgramEnd() = default;
  explicit ProgramEnd(int code, int bySignal = 0, std::string line = {})
      : exitCode(code), signal(bySignal), note(std::move(line)) {}

  int exitCode = 0;
  int signal = 0;
  // One line for standard error once the terminal is handed back, or nothing.
  std::string note;
};

inline constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

class Host {
 public:
  virtual ~Host() = default;

  // Where the cursor stands when the program starts.
  virtual CursorPosition startCursor() = 0;
  // Shows the frame; called only where the program waits, so no frame is seen half drawn.
  virtual void present(const Frame& frame) = 0;
  // Waits until a key byte is buffered (true), Ctrl-Break is pending (true) or the monotonic
  // deadline in microseconds passes (false).
  virtual bool waitForKey(std::int64_t deadlineUs) = 0;
  // A key byte is buffered now.
  virtual bool hasKey() = 0;
  // The next buffered key byte; only when hasKey says one is there.
  virtual std::uint8_t takeKey() = 0;
  // Sleeps until the deadline; keys typed meanwhile stay buffered.
  virtual void sleepUntil(std::int64_t deadlineUs) = 0;
  // Monotonic microseconds.
  virtual std::int64_t nowUs() = 0;
  virtual LocalTime localTime() = 0;
  // Ctrl-Break (Ctrl-C or SIGINT) is pending. Cheap enough to ask on every console write.
  virtual bool breakPending() = 0;
  // Drops every buffered key.
  virtual void discardKeys() = 0;
};

}  // namespace bulleteer
