/*
 * Turns screen, key and clock requests into changes of an in-memory text screen and calls on the
 * host. Drawing alters only screen_; the display follows when present() copies cells and palette
 * into frame_ and hands it over, as the key waits and non-zero delays do first. Writes and key
 * reads begin with checkBreak, so a pending Ctrl-Break leaves them as a thrown ProgramEnd.
 */
#include "console/console.h"

#include <utility>

#include "common/text.h"
#include "console/palette.h"

namespace bulleteer {

Console::Console(Host& host) : host_(host), screen_(host.startCursor()), dac_(standardPalette()) {}

void Console::present() {
  screen_.fillFrame(frame_);
  frame_.dac = dac_;
  host_.present(frame_);
}

void Console::checkBreak() {
  if (!host_.breakPending()) return;
  host_.discardKeys();
  // Put directly, since writeText would call checkBreak again.
  for (char c : {'^', 'C', '\r', '\n'}) screen_.put(static_cast<std::uint8_t>(c));
  present();
  throw ProgramEnd{255};
}

void Console::gotoXY(int x, int y) {
  // Cut to a byte before the screen's range check: column 257 becomes 1, while 81 leaves the
  // cursor where it was.
  screen_.moveCursor(low8(x), low8(y));
}

void Console::setTextColor(int colour) {
  screen_.setTextColor(colour);
}

void Console::setTextBackground(int colour) {
  screen_.setTextBackground(colour);
}

void Console::clearScreen() {
  checkBreak();
  screen_.clear();
}

void Console::writeText(std::string_view text) {
  checkBreak();
  for (char c : text) screen_.put(static_cast<std::uint8_t>(c));
}

void Console::writeText(std::uint8_t character) {
  checkBreak();
  screen_.put(character);
}

void Console::writeLine(std::string_view text) {
  writeText(text);
  screen_.put(kCarriageReturn);
  screen_.put(kLineFeed);
}

void Console::writeOnRow(int x, int y, std::string_view text) {
  checkBreak();
  screen_.writeOnRow(x, y, text);
}

void Console::writeGlyphs(std::string_view text) {
  checkBreak();
  for (char c : text) screen_.putGlyph(static_cast<std::uint8_t>(c));
}

std::uint8_t Console::readKey() {
  checkBreak();
  present();
  while (!host_.hasKey()) {
    host_.waitForKey(kNoDeadline);
    checkBreak();
  }
  return host_.takeKey();
}

bool Console::waitForKeyUntilUs(std::int64_t deadlineUs) {
  checkBreak();
  present();
  while (!host_.hasKey()) {
    if (!host_.waitForKey(deadlineUs)) return false;
    checkBreak();
  }
  return true;
}

bool Console::keyWaiting() {
  checkBreak();
  return host_.hasKey();
}

std::uint8_t Console::takeWaitingKey() {
  checkBreak();
  return host_.takeKey();
}

void Console::delayMs(std::uint16_t ms) {
  // Zero returns before presenting, so earlier drawing waits for a later present.
  if (ms == 0) return;
  present();
  host_.sleepUntil(host_.nowUs() + std::int64_t{ms} * 1000);
}

void Console::delaySpeedUnits(std::int32_t units) {
  // Multiplied in 64 bits, then wrapped: at a speedUnit of 25, 5 units wait 125 ms, but 3000 give
  // 75000 and wait 9464 ms.
  delayMs(low16(std::int64_t{speedUnit} * units));
}

TimeOfDay Console::readTime() {
  const LocalTime t = host_.localTime();
  return {t.hour, t.minute, t.second, t.hundredths};
}

std::int64_t Console::monotonicUs() {
  return host_.nowUs();
}

void Console::sleepUntilUs(std::int64_t deadlineUs) {
  host_.sleepUntil(deadlineUs);
  // Ctrl-Break cuts a sleep short; a caller that sleeps in a loop would otherwise spin.
  checkBreak();
}

DateOfDay Console::readDate() {
  const LocalTime t = host_.localTime();
  return {t.year, t.month, t.day, t.dayOfWeek};
}

void Console::showTemplate(const ScreenTemplate& image) {
  // Neither checks for a break nor presents; the picture appears with the next present.
  screen_.copyIn(image);
}

// Uses column 79 because a character written in column 80 of row 25 scrolls the screen. The blank
// moves the cursor on, hence the second gotoXY. Black on black stays set, so callers must choose
// colours before writing visible text.
void Console::parkCursor() {
  gotoXY(79, 25);
  setTextBackground(0);
  setTextColor(0);
  writeText(kBlank);
  gotoXY(79, 25);
}

void Console::cursorToCorner() {
  gotoXY(79, 25);
}

// On a VGA this leaves a one-line cursor that the parked black-on-black cell hides; a
// terminal cannot hide a cursor by colour, so it is simply hidden.
void Console::cursorOff() {
  cursorHide();
}

void Console::cursorHide() {
  screen_.setCursorShape(CursorShape::Hidden);
}

void Console::cursorBlock() {
  screen_.setCursorShape(CursorShape::Block);
}

void Console::haltProgram(int exitCode, std::string note) {
  // The last texts must reach the display before the throw unwinds.
  present();
  throw ProgramEnd{exitCode, 0, std::move(note)};
}

void Console::enterShowMode() {
  host_.enterShowMode();
}

}  // namespace bulleteer
