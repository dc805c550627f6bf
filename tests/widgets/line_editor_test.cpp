/*
 * Feeds LineEditor scripted key bytes and checks the edited text, the cursor column and exit key
 * left in EditorState, and the frames drawn on the way. ScriptedHost supplies the keys and records
 * presented frames, Console draws through it, and the editor changes the caller's string in place.
 * A table of cases covers the keys; the other tests look at drawing, at a cursor shared by two
 * lines, at the limits of position and length, and at terminal input that first passes through
 * KeyDecoder. A script has to finish with a key that ends the edit: Enter, Esc, Up or Down.
 */
#include "widgets/line_editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"
#include "platform/scripted_host.h"
#include "platform/vt_renderer.h"
#include "support/key_strings.h"
#include "support/screen_assert.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;
using testing::kDeleteKey;
using testing::kDownKey;
using testing::kEndKey;
using testing::kF10Key;
using testing::kF1Key;
using testing::kHomeKey;
using testing::kLeftKey;
using testing::kPgUpKey;
using testing::kRightKey;
using testing::kUpKey;
using testing::rowText;
using testing::spanColours;

const std::string kBack = "\b";
const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
// The second bytes 8, 13 and 27 after a 0, which the editor takes as well.
const std::string kExtBack("\0\b", 2);
// The length 2 is spelled out because a string built from the literal alone would stop at the
// leading 0 and come out empty.
const std::string kExtEnter("\0\r", 2);
const std::string kExtEsc("\0\x1b", 2);

std::string allFunctionKeys() {
  std::string keys;
  // Relies on the scan codes of F1 to F10 being consecutive. The counter is an int because an enum
  // has no ++, hence the cast back.
  for (int f = keys::kScanF1; f <= keys::kScanF10; ++f) {
    keys += keys::extendedKey(static_cast<keys::Scan>(f));
  }
  return keys;
}

constexpr std::string_view kFull = "ABCDEFGHIJ";  // fills a field of 10

// One row of the key table. The rows are filled in by position, so the order of the fields
// matters, and a new field with a default belongs at the end.
struct Case {
  const char* name;
  std::string text;
  // Counted from 1. It may lie outside the text on purpose: 7 on an empty text comes back to 1,
  // and 14 in a field of 10 comes back to 10.
  std::int16_t editCursor;
  // Has to stop at the key that ends the edit, because the test also requires that no key is left
  // over.
  std::string keys;
  std::string_view expected;
  std::int16_t cursor;  // editCursor afterwards
  // Enter gives 13 and Esc 27, with or without a leading 0; Up and Down give their second byte, 72
  // and 80.
  std::uint8_t exitKey;
  // A row that needs another mode must give the length too: "13, 10, 0" at its end means exit key
  // 13, length 10, mode 0.
  std::int16_t length = 10;
  std::uint8_t mode = 1;
};

// Every key of the table at column 1, in the middle and at column L of a full field of 10, and
// the texts and modes whose rules differ.
const Case kCases[] = {
    // Insertion keeps a full line full: the last character drops out, and at column L it is
    // replaced.
    {"insert at column 1", "ABCDEFGHIJ", 1, "x" + kEnter, "xABCDEFGHI", 2, 13},
    {"insert in the middle", "ABCDEFGHIJ", 5, "x" + kEnter, "ABCDxEFGHI", 6, 13},
    {"insert at column L", "ABCDEFGHIJ", 10, "xy" + kEnter, "ABCDEFGHIy", 10, 13},
    {"bytes above 127 are characters", "ABCDEFGHIJ", 1, "\x84\xFF" + kEnter,
     "\x84\xFF"
     "ABCDEFGH",
     3, 13},
    // Backspace pulls the rest in and lets five blanks in at the end.
    {"backspace at column 1 does nothing", "ABCDEFGHIJ", 1, kBack + kEnter, "ABCDEFGHIJ", 1, 13},
    {"backspace in the middle", "ABCDEFGHIJ", 5, kBack + kEnter, "ABCEFGHIJ ", 4, 13},
    {"backspace at column L", "ABCDEFGHIJ", 10, kBack + kEnter, "ABCDEFGHJ ", 9, 13},
    {"backspace as a second byte", "ABCDEFGHIJ", 5, kExtBack + kEnter, "ABCEFGHIJ ", 4, 13},
    // Delete: one blank in at column 1, seven elsewhere; the cursor stays.
    {"delete at column 1", "ABCDEFGHIJ", 1, kDeleteKey + kEnter, "BCDEFGHIJ ", 1, 13},
    {"delete in the middle", "ABCDEFGHIJ", 5, kDeleteKey + kEnter, "ABCDFGHIJ ", 5, 13},
    {"delete at column L", "ABCDEFGHIJ", 10, kDeleteKey + kEnter, "ABCDEFGHI ", 10, 13},
    // Cursor keys and the range rule.
    {"home", "ABCDEFGHIJ", 7, kHomeKey + kEnter, "ABCDEFGHIJ", 1, 13},
    {"end", "ABCDEFGHIJ", 3, kEndKey + kEnter, "ABCDEFGHIJ", 10, 13},
    {"left at column 1 stays", "ABCDEFGHIJ", 1, kLeftKey + kEnter, "ABCDEFGHIJ", 1, 13},
    {"left in the middle", "ABCDEFGHIJ", 5, kLeftKey + kEnter, "ABCDEFGHIJ", 4, 13},
    {"right in the middle", "ABCDEFGHIJ", 5, kRightKey + kEnter, "ABCDEFGHIJ", 6, 13},
    {"right at column L stays", "ABCDEFGHIJ", 10, kRightKey + kEnter, "ABCDEFGHIJ", 10, 13},
    {"left then typing lands before the cursor", "ABCDEFGHIJ", 3,
     kLeftKey + kLeftKey + "x" + kEnter, "xABCDEFGHI", 2, 13},
    // Function keys insert block characters.
    {"F1 at column 1", "ABCDEFGHIJ", 1, kF1Key + kEnter, "░ABCDEFGHI"_cp437, 2, 13},
    {"F10 in the middle", "ABCDEFGHIJ", 5, kF10Key + kEnter, "ABCD∙EFGHI"_cp437, 6, 13},
    {"F10 at column L", "ABCDEFGHIJ", 10, kF10Key + kEnter, "ABCDEFGHI∙"_cp437, 10, 13},
    {"all ten function keys", "", 1, allFunctionKeys() + kEnter, "░▒▓█▀▄▌▐■∙"_cp437, 10, 13},
    // Keys that do nothing.
    {"control bytes and other extended keys", "ABCDEFGHIJ", 5,
     std::string("\x01\t\x1a\x1f", 4) + kPgUpKey + keys::extendedKey(keys::kScanF11) + kEnter,
     "ABCDEFGHIJ", 5, 13},
    // The keys that end the edit.
    {"esc keeps the changes", "ABCDEFGHIJ", 1, "x" + kEsc, "xABCDEFGHI", 2, 27},
    {"up keeps the cursor", "ABCDEFGHIJ", 6, kUpKey, "ABCDEFGHIJ", 6, 72},
    {"down keeps the cursor", "ABCDEFGHIJ", 6, kDownKey, "ABCDEFGHIJ", 6, 80},
    {"enter as a second byte", "ABCDEFGHIJ", 4, kExtEnter, "ABCDEFGHIJ", 4, 13},
    {"esc as a second byte", "ABCDEFGHIJ", 4, kExtEsc, "ABCDEFGHIJ", 4, 27},
    // The texts an edit may start with.
    {"an empty text becomes blanks with the cursor on 1", "", 7, "x" + kEnter, "x         ", 2, 13},
    {"a short text grows by one a character", "AB", 1, "xy" + kEnter, "xyAB", 3, 13},
    {"backspace in a short text lets five blanks in", "ABC", 2, kBack + kEnter, "BC     ", 1, 13},
    {"delete in a short text lets seven blanks in", "ABC", 2, kDeleteKey + kEnter, "AC       ", 2,
     13},
    {"a short text grows up to L at most", "ABCDEFGH", 2, kDeleteKey + kEnter, "ACDEFGH   ", 2, 13},
    {"a text longer than L is cut by the first key", "ABCDEFGHIJKLMN", 3, kEnter, "ABCDEFGHIJ", 3,
     13},
    {"a cursor beyond the field comes back with the next extended key", "ABCDEFGHIJ", 14,
     kPgUpKey + kEnter, "ABCDEFGHIJ", 10, 13},
    // A field of no width: only the ending keys have an effect.
    {"length 0 takes nothing", "", 1, "ab" + kF1Key + kDeleteKey + kBack + kRightKey + kEnter, "",
     1, 13, 0},
    {"length 0 ends on up", "", 1, "a" + kUpKey, "", 1, 72, 0},
    {"length 0 cuts a text", "ABC", 1, kEsc, "", 1, 27, 0},
    {"a negative length acts as 0", "", 1, "a" + kF1Key + kEnter, "", 1, 13, -4},
    // The digit field: digits and blocks only; End, Left and Right do nothing, Home and Del work.
    {"mode 0 takes digits and blocks", "12345     ", 1, "a7 " + kF1Key + kEnter, "7░12345   "_cp437,
     3, 13, 10, 0},
    {"mode 0 ignores end, left and right", "12345     ", 3, kEndKey + kRightKey + kLeftKey + kEnter,
     "12345     ", 3, 13, 10, 0},
    {"mode 0 home and delete", "12345     ", 3, kHomeKey + kDeleteKey + kBack + kEnter,
     "2345      ", 1, 13, 10, 0},
    {"mode 2 takes only digits but moves", "12345     ", 3, "a" + kEndKey + "9" + kEnter,
     "12345    9", 10, 13, 10, 2},
};

// Runs each row as a single edit at column 3 of row 6. Two rows show how blanks come in: Delete on
// B of "ABC" leaves "AC" plus seven blanks, 9 characters and still within 10, while on B of
// "ABCDEFGH" the 7 letters left plus seven blanks would make 14, so the result is cut to 10.
TEST(LineEditor, KeyTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host(c.keys);
    Console console(host);
    EditorState editor;
    editor.editCursor = c.editCursor;
    // A copy, since the editor writes into the string it is given and the table is const.
    std::string text = c.text;
    LineEditor(console, editor, 3, 6, c.length, c.mode, text);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(editor.editCursor, c.cursor);
    EXPECT_EQ(editor.editExitKey, c.exitKey);
    EXPECT_EQ(host.keysLeft(), 0u) << "the edit ended on its last key";
  }
}

// The frame presented while the editor waited for its n-th key (from 1).
const Frame& waitingFor(const ScriptedHost& host, std::size_t n) {
  // Assumes one presented frame for each key waited for. With fewer frames, at() throws instead of
  // handing out a bad reference, and so it does for n = 0, where n - 1 wraps to the largest size.
  return host.frames().at(n - 1).frame;
}

// The field covers columns 27 to 36 of row 13. With the cursor on character 4 it stands at 27 + 4
// - 1 = 30, and the typed x moves it on to 31.
TEST(LineEditor, DrawsTheTextInWhiteOnBlackWithABlockCursorAndHidesItAfter) {
  ScriptedHost host("x" + kEnter);
  Console console(host);
  // Yellow on red differs from the editor's own colours in both halves, so a cell it painted can't
  // be mistaken for one it left alone.
  console.setTextColor(14);
  console.setTextBackground(4);
  console.clearScreen();
  EditorState editor;
  editor.editCursor = 4;
  std::string text(kFull);
  LineEditor(console, editor, 27, 13, 10, 1, text);

  const Frame& first = waitingFor(host, 1);
  EXPECT_EQ(rowText(first, 13, 27, 10), kFull);
  EXPECT_EQ(spanColours(first, 13, 27, 10), "15 on 0");
  EXPECT_EQ(spanColours(first, 13, 26, 1), "14 on 4") << "nothing left of the field";
  EXPECT_EQ(first.cursorColumn, 30) << "x + c - 1";
  EXPECT_EQ(first.cursorRow, 13);
  EXPECT_EQ(first.cursorShape, CursorShape::Block);
  EXPECT_TRUE(VtRenderer::cursorShows(first)) << "a terminal shows it where the VGA would";
  const Frame& second = waitingFor(host, 2);
  // The x goes in before D and pushes J out, as the field was full.
  EXPECT_EQ(rowText(second, 13, 27, 10), "ABCxDEFGHI");
  EXPECT_EQ(second.cursorColumn, 31);

  EXPECT_EQ(console.screen().cursorShape(), CursorShape::Hidden);
  // The editor has returned by now, so this puts the hidden cursor into a frame of its own; the
  // frames checked above date from while it waited for keys.
  console.present();
  EXPECT_FALSE(VtRenderer::cursorShows(host.frames().back().frame));
  // The low four bits are the text colour 15, the high ones the background 0. The 14 on 4 set
  // before the call would read 0x4E here.
  EXPECT_EQ(console.currentAttribute(), 0x0F) << "white on black stays";
}

// The first two parts fill row 1 with dots beforehand, because a blank written by the editor could
// not be told from an untouched cell on an empty screen.
TEST(LineEditor, DrawsShortAndLongTextsAsTheyStand) {
  {
    SCOPED_TRACE("a short text is drawn without blanks up to the field's width");
    ScriptedHost host(kEnter);
    Console console(host);
    console.setTextBackground(4);
    console.clearScreen();
    for (int i = 0; i < 80; ++i) console.writeText('.');
    EditorState editor;
    std::string text = "AB";
    LineEditor(console, editor, 3, 1, 10, 1, text);
    // Only columns 3 and 4 are written; the dots in columns 5 to 12 are still the old ones.
    EXPECT_EQ(rowText(waitingFor(host, 1), 1, 3, 10), "AB........");
    EXPECT_EQ(text, "AB");
  }
  {
    SCOPED_TRACE("an empty text is drawn as the field's width of blanks");
    ScriptedHost host(kEnter);
    Console console(host);
    for (int i = 0; i < 80; ++i) console.writeText('.');
    EditorState editor;
    std::string text;
    LineEditor(console, editor, 3, 1, 10, 1, text);
    // Columns 1, 2, 13 and 14 keep their dots, which pins the blanks to columns 3 to 12, exactly
    // the field.
    EXPECT_EQ(rowText(waitingFor(host, 1), 1, 1, 14), "..          ..");
  }
  {
    SCOPED_TRACE("a long text is drawn in full, and not again after the key that cuts it");
    ScriptedHost host(kEnter);
    Console console(host);
    EditorState editor;
    std::string text = "ABCDEFGHIJKLMN";
    LineEditor(console, editor, 3, 1, 10, 1, text);
    // Screen and string part ways here: the cells in columns 13 to 16 still show KLMN although the
    // string has lost them.
    EXPECT_EQ(rowText(console.screen(), 1, 3, 14), "ABCDEFGHIJKLMN");
    EXPECT_EQ(text, "ABCDEFGHIJ");
  }
}

// One script serves both calls, so the first must stop reading at Down and leave "x" and Up to the
// second. Two steps right take the cursor from 1 to 3; the second line then starts at 3, where x
// lands before c and moves it to 4.
TEST(LineEditor, TheCursorColumnCarriesFromOneLineToTheNext) {
  ScriptedHost host(kRightKey + kRightKey + kDownKey + "x" + kUpKey);
  Console console(host);
  EditorState editor;
  std::string first(kFull);
  std::string second;
  LineEditor(console, editor, 3, 6, 10, 1, first);
  EXPECT_EQ(editor.editCursor, 3);
  second = "abcdefghij";
  LineEditor(console, editor, 3, 7, 10, 1, second);
  EXPECT_EQ(second, "abxcdefghi");
  EXPECT_EQ(editor.editCursor, 4);
  EXPECT_EQ(editor.editExitKey, 72);
}

TEST(LineEditor, FieldsThatFitTheScreenPass) {
  struct Fits {
    std::int16_t x, y, length;
  };
  // Three of these sit right on the edge, with x + length = 79: 1 + 78, 4 + 75 and 79 + 0. A
  // length of -300 passes too, in line with the table's rule that a negative length acts as 0.
  for (const Fits& f : {Fits{1, 1, 78}, Fits{4, 25, 75}, Fits{79, 13, 0}, Fits{27, 13, 25},
                        Fits{3, 20, 75}, Fits{10, 5, -300}}) {
    SCOPED_TRACE(::testing::Message() << f.x << "," << f.y << " length " << f.length);
    ScriptedHost host(kEnter);
    Console console(host);
    EditorState editor;
    std::string text;
    LineEditor(console, editor, f.x, f.y, f.length, 1, text);
    EXPECT_EQ(editor.editExitKey, 13);
  }
}

// A misfit ends in a ProgramEnd exception, which the test catches to look at the last frame and at
// the caller's data.
TEST(LineEditor, AFieldThatDoesNotFitEndsTheProgramWithAMessageAndFiveBells) {
  struct Misfit {
    std::int16_t x, y, length;
  };
  // 5 + 75 and 80 + 0 both make 80, one past the largest sum that fits. 1 + 32767 is 32768, which
  // no longer fits in 16 bits: a sum kept in an int16_t would turn negative and slip under an
  // upper limit.
  for (const Misfit& m :
       {Misfit{5, 6, 75}, Misfit{0, 6, 10}, Misfit{80, 6, 0}, Misfit{-1, 6, 1}, Misfit{3, 0, 10},
        Misfit{3, 26, 10}, Misfit{3, -6, 10}, Misfit{1, 1, 32767}}) {
    SCOPED_TRACE(::testing::Message() << m.x << "," << m.y << " length " << m.length);
    ScriptedHost host(kEnter);
    Console console(host);
    console.setTextColor(14);
    console.setTextBackground(1);
    // Leftover text on row 1, so that the checks of the full rows below fail if the screen isn't
    // cleared before the message.
    console.writeText("old");
    EditorState editor;
    // Cursor, exit key and text get recognisable values that must survive, since the editor has to
    // refuse before it changes anything.
    editor.editCursor = 5;
    editor.editExitKey = 80;
    std::string text = "untouched";
    // Stays -1 if nothing is thrown, so the comparison with 0 also proves that the exception came.
    int exitCode = -1;
    try {
      LineEditor(console, editor, m.x, m.y, m.length, 1, text);
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
    }
    EXPECT_EQ(exitCode, 0);
    const Frame& last = host.lastFrame();
    // The message has 42 characters and the padding 38, which makes up the whole row of 80.
    EXPECT_EQ(rowText(last, 1, 1, 80),
              "ERROR - X,Y or L are not sensible values !" + std::string(38, ' '));
    EXPECT_EQ(rowText(last, 2, 1, 80), "Programm halted." + std::string(64, ' '));
    EXPECT_EQ(rowText(last, 3, 1, 80), std::string(80, ' '));
    EXPECT_EQ(spanColours(last, 3, 1, 80), "14 on 1") << "cleared in the current colours";
    EXPECT_EQ(spanColours(last, 1, 1, 42), "14 on 1");
    EXPECT_EQ(last.bells, 5u);
    EXPECT_EQ(last.cursorShape, CursorShape::Block);
    EXPECT_EQ(host.keysLeft(), 1u) << "no key was read";
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(editor.editCursor, 5);
    EXPECT_EQ(editor.editExitKey, 80);
  }
}

// What the terminal sends, through the key decoder, into the field: typed UTF-8 arrives as
// code page 437 bytes, and a character the code page lacks inserts nothing.
TEST(LineEditor, TerminalInputArrivesThroughTheKeyDecoder) {
  struct Typed {
    const char* name;
    // UTF-8 text and escape sequences, so the byte counts differ from the result: the six letters
    // of the first case take 12 bytes here and six in the field, followed by four blanks.
    std::string_view terminal;
    std::string_view expected;
  };
  const Typed cases[] = {
      {"letters beyond ASCII", "äéßÄÖÜ", "äéßÄÖÜ    "_cp437},
      {"a typed block character", "a░b▓", "a░b▓      "_cp437},
      {"characters the code page lacks", "a€b😀ąc", "abc       "},
      {"F1 as xterm sends it and on Alt+1", "\033OP\0331\033[21~", "░░∙       "_cp437},
      {"home, end and delete", "abc\033[H\033[3~\033[Fz", "bc       z"},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    std::deque<std::uint8_t> keyBytes;
    // The added Enter ends the edit; without it the script would run out while the editor still
    // wants a key.
    const std::string terminal = std::string(c.terminal) + "\r";
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(terminal.data()), terminal.size()),
                 0, keyBytes);
    // Moves the clock from 0 to twice the escape time-out, so that a sequence the decoder might
    // still be holding back is settled before the bytes are used.
    decoder.expire(KeyDecoder::kEscapeTimeoutUs * 2, keyBytes);
    // Built from iterators because extended keys begin with a 0 byte, at which a C string would
    // end.
    ScriptedHost host(std::string(keyBytes.begin(), keyBytes.end()));
    Console console(host);
    EditorState editor;
    std::string text;
    // In the last case "abc" is typed, Home and Delete take the a away, End goes to column 10 and
    // z lands there: "bc", seven blanks, "z".
    LineEditor(console, editor, 3, 6, 10, 1, text);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(editor.editExitKey, 13);
  }
}

}  // namespace
}  // namespace bulleteer
