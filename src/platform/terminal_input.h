// What comes in from the terminal, as the host hands it on: the key decoder's bytes with Ctrl-C
// taken out as the break, and the late answers to the start's questions taken out as no keys.
// Pure: bytes and times in; keys, the break and a deadline out.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "platform/key_decoder.h"

namespace bulleteer {

// The answers to the start's questions that did not come in time and may still come. The
// cursor's answer comes before the attributes', so once the attributes' has come, neither is due.
enum class AnswersDue : std::uint8_t {
  None,
  Attributes,           // CSI ? ... c
  CursorAndAttributes,  // CSI row ; column R, then CSI ? ... c
};

class TerminalInput {
 public:
  explicit TerminalInput(AnswersDue due = AnswersDue::None) : due_(due) {}

  // Bytes read at nowUs, in one batch. dropKeys: the operator cannot see what a key would act on
  // (the too-small notice shows), so keys go; the break still counts.
  void feed(std::string_view bytes, std::int64_t nowUs, bool dropKeys);
  // A lone Esc whose wait is over at nowUs becomes its key.
  void expire(std::int64_t nowUs, bool dropKeys) { feed({}, nowUs, dropKeys); }
  // When a held sequence must be given up, if one is held.
  std::optional<std::int64_t> deadline() const { return decoder_.deadline(); }

  AnswersDue answersDue() const { return due_; }
  bool typedBreak() const { return typedBreak_; }
  bool hasKey() const { return !keys_.empty(); }
  // The next key byte; 0 when there is none.
  std::uint8_t takeKey();
  // Every key byte and half-read sequence goes.
  void discard();

 private:
  void dropLateAnswers(std::string& bytes);

  KeyDecoder decoder_;
  std::deque<std::uint8_t> keys_;
  std::deque<std::uint8_t> decoded_;  // scratch for the decoder's output
  AnswersDue due_;
  bool afterZero_ = false;  // the next decoded byte is a scan code, not a character
  bool typedBreak_ = false;
};

}  // namespace bulleteer
