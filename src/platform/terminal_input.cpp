/*
 * Turns batches of terminal bytes into a queue of key bytes, with Ctrl-C split off as a break flag
 * that stays set. A batch first loses any overdue answer, then passes through the decoder, and the
 * decoded bytes are sorted one by one. Key bytes wait in the queue until taken.
 */
#include "platform/terminal_input.h"

#include <span>
#include <string>

#include "platform/terminal_probe.h"

namespace bulleteer {
namespace {

constexpr std::uint8_t kCtrlC = 3;

}  // namespace

void TerminalInput::feed(std::string_view bytes, std::int64_t nowUs, bool dropKeys) {
  std::string rest;
  if (due_ != AnswersDue::None && !bytes.empty()) {
    rest = bytes;
    dropLateAnswers(rest);
    bytes = rest;
  }
  decoded_.clear();
  if (!bytes.empty()) {
    decoder_.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  nowUs, decoded_);
  }
  if (const auto due = decoder_.deadline(); due && *due <= nowUs) decoder_.expire(nowUs, decoded_);
  for (std::uint8_t b : decoded_) {
    // The byte after a 0 is a scan code, so 0, 3 stays a key pair while a 3 on its own is the
    // break.
    if (afterZero_) {
      afterZero_ = false;
    } else if (b == 0) {
      afterZero_ = true;
    } else if (b == kCtrlC) {
      typedBreak_ = true;  // Ctrl-Break, not a key
      continue;
    }
    if (dropKeys) continue;
    keys_.push_back(b);
  }
}

void TerminalInput::dropLateAnswers(std::string& bytes) {
  if (due_ == AnswersDue::CursorAndAttributes) {
    if (const auto report = findCursorReport(bytes)) {
      bytes.erase(report->begin, report->end - report->begin);
      due_ = AnswersDue::Attributes;
    }
  }
  if (const auto attributes = findDeviceAttributes(bytes)) {
    bytes.erase(attributes->begin, attributes->end - attributes->begin);
    due_ = AnswersDue::None;
  }
}

std::uint8_t TerminalInput::takeKey() {
  if (keys_.empty()) return 0;
  const std::uint8_t byte = keys_.front();
  keys_.pop_front();
  return byte;
}

// The break flag and the answers still due survive; only keys and decoding state go.
void TerminalInput::discard() {
  keys_.clear();
  decoder_ = KeyDecoder{};
  afterZero_ = false;
}

}  // namespace bulleteer
