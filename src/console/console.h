// The console operations every screen of the program draws, waits and reads keys through.
// The only caller of Host.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/text_screen.h"
#include "platform/host.h"

namespace bulleteer {

struct TimeOfDay {
  std::uint16_t hour, minute, second, hundredths;
};

struct DateOfDay {
  std::uint16_t year, month, day, dayOfWeek;
};

class Console {
 public:
  explicit Console(Host& host);

  // The calibrated unit of every animation delay.
  std::int32_t speedUnit = 0;

  void gotoXY(int x, int y);
  void setTextColor(int colour);
  void setTextBackground(int colour);
  void clearScreen();
  void writeText(std::string_view text);
  void writeText(std::uint8_t character);
  void writeLine(std::string_view text = {});
  // Every byte as one cell with its glyph, control bytes included: for texts that come from
  // files, which must never move the cursor, ring or scroll.
  void writeGlyphs(std::string_view text);
  // Text from column x of row y, clipped to that row and never into the last cell of the screen;
  // every byte a glyph.
  void writeOnRow(int x, int y, std::string_view text);
  std::uint8_t readKey();
  // Presents, then waits until a key byte is there (true) or the monotonic deadline passes
  // (false); for loops that must wake at a time of their own as well as on a key.
  bool waitForKeyUntilUs(std::int64_t deadlineUs);
  // A key byte is there now, so readKey would not wait.
  bool keyWaiting();
  // The key byte keyWaiting found, without presenting first as readKey does: for a loop that
  // answers every key a wait found, whose screen that wait presented. However fast keys come,
  // they cost no drawing each.
  std::uint8_t takeWaitingKey();
  void delayMs(std::uint16_t ms);
  // Waits units × SpeedUnit milliseconds, cut to the low 16 bits as every animation delay is.
  void delaySpeedUnits(std::int32_t units);
  TimeOfDay readTime();
  // A monotonic clock in microseconds and a sleep until a time on it, without presenting: for
  // pacing work that must not burn a core while the screen stands still.
  std::int64_t monotonicUs();
  void sleepUntilUs(std::int64_t deadlineUs);
  DateOfDay readDate();
  void showTemplate(const ScreenTemplate& image);
  void parkCursor();
  void cursorToCorner();
  void cursorOff();
  void cursorHide();
  void cursorBlock();
  // note: one line for standard error after the terminal is handed back.
  [[noreturn]] void haltProgram(int exitCode = 0, std::string note = {});
  // The terminal as the show's wall screen, to the end (Host::enterShowMode).
  void enterShowMode();

  std::uint8_t currentAttribute() const { return screen_.currentAttribute; }
  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  std::array<Rgb6, 256>& dac() { return dac_; }

  // Sends what the screen shows now; the console does this wherever it waits.
  void present();

  // Acts on a pending Ctrl-Break: keys dropped, ^C written, the program ended with 255. Every
  // console write does this first; a caller that draws on screen() itself calls it as often.
  void checkBreak();

 private:
  // The retrace wait of the palette is the one other place that reads the host's clock.
  friend void waitRetrace(Console& console);
  Host& host() { return host_; }

  Host& host_;
  TextScreen screen_;
  std::array<Rgb6, 256> dac_;
  Frame frame_;
};

}  // namespace bulleteer
