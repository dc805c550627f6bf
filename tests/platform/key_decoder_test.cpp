/*
 * Feeds terminal input to a KeyDecoder and compares the key bytes it appends to a queue. Time is a
 * plain number of microseconds passed to feed and expire, so the tests reach a deadline without
 * sleeping. A table of inputs is decoded whole and in pieces through decode. The tests after it
 * drive the decoder by hand to pin down when a held Esc is released, what becomes of an unfinished
 * sequence and how much memory one may take.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
// AddressSanitizer's allocator can tell how many bytes are allocated; in other builds the memory
// test checks only the keys.
#define KEY_DECODER_TEST_COUNTS_HEAP 1
#endif
#endif

namespace bulleteer {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t kTimeout = KeyDecoder::kEscapeTimeoutUs;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Bytes take(std::deque<std::uint8_t>& out) {
  Bytes keys(out.begin(), out.end());
  out.clear();
  return keys;
}

// Feeds the pieces 1 ms apart, then lets a held sequence run out, and returns every key byte.
Bytes decode(const std::vector<std::string_view>& pieces) {
  KeyDecoder decoder;
  std::deque<std::uint8_t> out;
  std::int64_t now = 0;
  for (std::string_view piece : pieces) decoder.feed(bytesOf(piece), now += 1'000, out);
  // now is the time of the last piece, so a sequence still held is due exactly here: three pieces
  // go in at 1, 2 and 3 ms, and expire runs at 3 ms plus the timeout.
  decoder.expire(now + kTimeout, out);
  EXPECT_FALSE(decoder.deadline().has_value()) << "still holding a sequence";
  return take(out);
}

// A key without a character is two bytes, 0 and its scan code, so cursor up is {0, 72}. The input
// is a view with a length of its own, which lets it hold a NUL byte.
struct Case {
  std::string_view input;
  Bytes keys;
};

// \033 is Esc: an octal escape ends after three digits, so the next character stays itself.
const Case kCases[] = {
    // Characters and control bytes.
    {"aZ5 ~", {'a', 'Z', '5', ' ', '~'}},
    {"\r", {13}},
    {"\t", {9}},
    {"\x7f", {8}},
    {"\b", {8}},
    {"\x03", {3}},
    {"\x01\x1a", {1, 26}},
    {std::string_view("\0", 1), {0, 3}},
    // UTF-8 into code page 437.
    {"é", {130}},
    {"ß", {225}},
    {"β", {225}},
    {"µμ", {230, 230}},
    // Glyphs whose codes are control bytes would end or edit a line: they insert nothing.
    {"☺♪◘←x⌂", {'x', 0x7F}},
    {"a€b", {'a', 'b'}},
    {"😀x", {'x'}},
    {"\xc3"
     "A",
     {'A'}},
    {"\xe2\x82"
     "A",
     {'A'}},
    {"\x80\xbfx\xff", {'x'}},
    {"\xc0\xaf\xed\xa0\x80y", {'y'}},  // overlong slash, a surrogate
    // Cursor keys, normal and application mode, with modifiers.
    {"\033[A\033[B\033[C\033[D", {0, 72, 0, 80, 0, 77, 0, 75}},
    {"\033OA\033OB\033OC\033OD", {0, 72, 0, 80, 0, 77, 0, 75}},
    {"\033[1;5A\033[1;2D", {0, 72, 0, 75}},
    {"\033[a\033[b\033[c\033[d", {0, 72, 0, 80, 0, 77, 0, 75}},
    {"\033Oa\033Od", {0, 72, 0, 75}},
    // Home, End and the editing keys.
    {"\033[H\033[F\033OH\033OF", {0, 71, 0, 79, 0, 71, 0, 79}},
    {"\033[1~\033[7~\033[4~\033[8~", {0, 71, 0, 71, 0, 79, 0, 79}},
    {"\033[1;5H\033[2~\033[3~\033[3;5~", {0, 71, 0, 82, 0, 83, 0, 83}},
    {"\033[5~\033[6~", {0, 73, 0, 81}},
    {"\033[2$\033[3^\033[6@", {0, 82, 0, 83, 0, 81}},
    // Function keys.
    {"\033OP\033OQ\033OR\033OS", {0, 59, 0, 60, 0, 61, 0, 62}},
    {"\033O2P\033[P\033[1;2P\033[1;5R\033[1;3S", {0, 59, 0, 59, 0, 59, 0, 61, 0, 62}},
    {"\033[11~\033[12~\033[13~\033[14~", {0, 59, 0, 60, 0, 61, 0, 62}},
    {"\033[[A\033[[B\033[[C\033[[D\033[[E", {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
    {"\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
     {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
    {"\033[23~\033[24~\033[15;3~\033[24;2~", {0, 133, 0, 134, 0, 63, 0, 134}},
    {"\033[Z", {0, 15}},
    // The keypad in application mode.
    {"\033OM\033Oj\033On\033Op\033Oy\033OX", {13, '*', '.', '0', '9', '='}},
    // Alt and a character.
    {"\033a\033A\033q\033m\033L", {0, 30, 0, 30, 0, 16, 0, 50, 0, 38}},
    {"\0331\0339\0330", {0, 59, 0, 67, 0, 68}},
    {"\033-\033 \033éx", {'x'}},
    {"\033\x7f\033\x03", {27, 8, 27, 3}},
    // Alt+Enter, in either form, is no key.
    {"\033\rx\033\nx", {'x', 'x'}},
    {"\033O", {0, 24}},
    {"\033O\r", {0, 24, 13}},
    // Esc on its own.
    {"\033", {27}},
    {"\033\033", {27, 27}},
    {"\033\033[A", {27, 0, 72}},
    {"x\033", {'x', 27}},
    // Reports, mouse events and unknown or broken sequences leave nothing behind.
    {"\033[24;80R\033[1;1R\033[2;1Rx", {'x'}},
    {"\033[?1;2c\033[<0;10;5M\033[I\033[?1;2$y\033[2 qx", {'x'}},
    {"\033[99~\033[27;5;9~\033[[Z\033OE\033[25$x", {'x'}},
    {"\033[12\033[B", {0, 80}},
    {"\033[12\rx", {13, 'x'}},
    {"\033[1;5\x03", {3}},
    {"\033[1;5é", {130}},
    {"\033O1;\033OA", {0, 72}},
    {"\033[1;5", {}},
    {"\033[", {}},
};

TEST(KeyDecoder, DecodesEachSequenceWholeOrSplitAnywhere) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(decode({c.input}), c.keys);
    // Both pieces hold at least one byte: \033[A is cut after Esc and after the bracket. Cuts also
    // fall inside UTF-8 characters, which must come out the same.
    for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
      EXPECT_EQ(decode({c.input.substr(0, cut), c.input.substr(cut)}), c.keys) << "cut " << cut;
    }
    std::vector<std::string_view> single;
    for (std::size_t i = 0; i < c.input.size(); ++i) single.push_back(c.input.substr(i, 1));
    EXPECT_EQ(decode(single), c.keys) << "byte by byte";
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForItsDeadline) {
  KeyDecoder decoder;
  std::deque<std::uint8_t> out;
  EXPECT_FALSE(decoder.deadline().has_value());
  decoder.feed(bytesOf("\033"), 1'000, out);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(decoder.deadline(), 1'000 + kTimeout);
  // 1 ms too early, since the wait counts from the feed at 1'000 and not from zero; the next call,
  // exactly on the deadline, releases the Esc.
  decoder.expire(kTimeout, out);
  EXPECT_TRUE(out.empty());
  decoder.expire(1'000 + kTimeout, out);
  EXPECT_EQ(take(out), Bytes{27});
  EXPECT_FALSE(decoder.deadline().has_value());
}

TEST(KeyDecoder, BytesAfterTheDeadlineFollowTheEscapeInsteadOfJoiningIt) {
  struct Timed {
    std::string_view late;
    std::int64_t atUs;
    Bytes keys;
  };
  // One microsecond decides: before the deadline Esc and x are Alt+X, {0, 45}, and from the
  // deadline on they are two keys.
  const Timed cases[] = {
      {"[A", kTimeout - 1, {0, 72}},
      {"[A", kTimeout, {27, '[', 'A'}},
      {"x", kTimeout - 1, {0, 45}},
      {"x", kTimeout + 500'000, {27, 'x'}},
      // Esc and then Enter, each typed as a key of its own, are both kept.
      {"\r", kTimeout - 1, {}},
      {"\r", kTimeout, {27, 13}},
  };
  for (const Timed& c : cases) {
    SCOPED_TRACE(std::string(c.late) + " at " + std::to_string(c.atUs));
    KeyDecoder decoder;
    std::deque<std::uint8_t> out;
    decoder.feed(bytesOf("\033"), 0, out);
    // There is no expire in between, so feed itself has to see that the time is up and put out the
    // 27 before it reads the late bytes.
    decoder.feed(bytesOf(c.late), c.atUs, out);
    EXPECT_EQ(take(out), c.keys);
  }
}

TEST(KeyDecoder, ASequenceThatKeepsComingKeepsWaiting) {
  KeyDecoder decoder;
  std::deque<std::uint8_t> out;
  decoder.feed(bytesOf("\033"), 0, out);
  decoder.feed(bytesOf("[1;"), 30'000, out);
  // The wait runs from the latest piece, not from the Esc at 0.
  EXPECT_EQ(decoder.deadline(), 30'000 + kTimeout);
  decoder.feed(bytesOf("5A"), 60'000, out);
  EXPECT_EQ(take(out), (Bytes{0, 72}));
}

TEST(KeyDecoder, AStrandedSequenceDoesNotSwallowTheNextKey) {
  KeyDecoder decoder;
  std::deque<std::uint8_t> out;
  decoder.feed(bytesOf("\033[1;"), 0, out);
  // Drops the unfinished sequence without a key. Were it still held, the A could be taken as its
  // final byte and typed text would turn into a cursor key.
  decoder.expire(kTimeout, out);
  decoder.feed(bytesOf("A"), 2 * kTimeout, out);
  EXPECT_EQ(take(out), Bytes{'A'});
}

TEST(KeyDecoder, APartialCharacterWaitsForTheRestWithoutADeadline) {
  KeyDecoder decoder;
  std::deque<std::uint8_t> out;
  decoder.feed(bytesOf("\xc3"), 0, out);
  // Half a character is no key of its own, unlike Esc, so there is nothing to release after a
  // time: 0xC3 waits ten seconds here for 0xA9 and becomes é, 130.
  EXPECT_FALSE(decoder.deadline().has_value());
  decoder.feed(bytesOf("\xa9"), 10'000'000, out);
  EXPECT_EQ(take(out), Bytes{130});
}

TEST(KeyDecoder, EndlessGarbageInASequenceIsSwallowedInBoundedMemory) {
  const std::string garbage = "\033[" + std::string(1'000'000, '1');
  KeyDecoder decoder;
  std::deque<std::uint8_t> out;
#ifdef KEY_DECODER_TEST_COUNTS_HEAP
  // Taken once the input, decoder and queue exist, so that only what feed adds is counted: it must
  // stay under 4,096 bytes for a million digits.
  const std::size_t before = __sanitizer_get_current_allocated_bytes();
#endif
  decoder.feed(bytesOf(garbage), 0, out);
#ifdef KEY_DECODER_TEST_COUNTS_HEAP
  EXPECT_LT(__sanitizer_get_current_allocated_bytes() - before, 4'096u);
#endif
  // The sequence is still open after all those digits: ;2;3 belongs to it and ~ ends it, so x and
  // cursor down are decoded as usual.
  decoder.feed(bytesOf(";2;3~x\033[B"), 1'000, out);
  EXPECT_EQ(take(out), (Bytes{'x', 0, 80}));
}

}  // namespace
}  // namespace bulleteer
