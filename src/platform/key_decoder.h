// Terminal input bytes into the key bytes of the PC keyboard BIOS. Pure: bytes and times in,
// key bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

namespace bulleteer {

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr std::int64_t kEscapeTimeoutUs = 40'000;

  // Decodes bytes read at nowUs and appends the key bytes they complete to out: a character as
  // its code-page-437 byte, a key without a character as 0 and then its scan code. An
  // incomplete sequence is kept until more bytes come or its deadline passes.
  void feed(std::span<const std::uint8_t> bytes, std::int64_t nowUs, std::deque<std::uint8_t>& out);

  // When an incomplete sequence must be given up (a lone Esc), if one is held.
  std::optional<std::int64_t> deadline() const;

  // Gives up a held sequence whose deadline has passed at nowUs, appending what it stands for.
  void expire(std::int64_t nowUs, std::deque<std::uint8_t>& out);

  // How many bytes of an incomplete sequence or character are held: never more than a few,
  // whatever arrives.
  std::size_t heldBytes() const { return pending_.size(); }

 private:
  // Longest parameter run kept of a control sequence; the longest key sequence needs 5 bytes,
  // and the rest of a longer one is swallowed without being stored.
  static constexpr std::size_t kMaxParameterBytes = 32;

  enum class State : std::uint8_t {
    Ground,      // between keys; pending_ may hold the start of a UTF-8 character
    Escape,      // ESC seen
    Csi,         // ESC [ and parameters
    CsiBracket,  // ESC [ [, the Linux console's F1-F5
    Ss3,         // ESC O and parameters
    AltUtf8,     // ESC and the start of a UTF-8 character
    Discard,     // the rest of an overlong control sequence
  };

  void step(std::uint8_t byte, std::deque<std::uint8_t>& out);
  void ground(std::uint8_t byte, std::deque<std::uint8_t>& out);
  void utf8(std::uint8_t byte, std::deque<std::uint8_t>& out);
  void escape(std::uint8_t byte, std::deque<std::uint8_t>& out);
  void holdParameter(std::uint8_t byte);
  void csi(std::uint8_t byte, std::deque<std::uint8_t>& out);
  void csiBracket(std::uint8_t byte, std::deque<std::uint8_t>& out);
  void ss3(std::uint8_t byte, std::deque<std::uint8_t>& out);
  void discard(std::uint8_t byte, std::deque<std::uint8_t>& out);
  // Drops the sequence that byte cannot continue and decodes byte on its own.
  void restartWith(std::uint8_t byte, std::deque<std::uint8_t>& out);
  // Appends what a held escape sequence stands for when nothing more comes, and forgets it.
  void giveUp(std::deque<std::uint8_t>& out);
  void reset();

  State state_ = State::Ground;
  std::string pending_;          // parameters of a sequence, or a UTF-8 character so far
  std::size_t utf8Length_ = 0;   // bytes of the UTF-8 character in pending_
  std::int64_t lastByteUs_ = 0;  // when the held escape sequence last grew
};

}  // namespace bulleteer
