#include "store/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bulleteer {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileHandle> openForReading(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO from hanging the open; it means nothing for the regular files taken.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  FileHandle file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return file;
}

std::optional<std::string> readFileBytes(const FileHandle& file) {
  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) return std::nullopt;
  std::string bytes(
      std::min(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), kReadLimit), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t count = ::read(file.fd(), bytes.data() + got, bytes.size() - got);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;  // the file shrank since it was opened
    got += static_cast<std::size_t>(count);
  }
  bytes.resize(got);
  return bytes;
}

TextReader::TextReader(std::string_view bytes, LineRules rules) : rules_(rules), window_(bytes) {}

TextReader::TextReader(const FileHandle& file, LineRules rules, std::size_t chunkSize)
    : rules_(rules), fd_(file.fd()), chunk_(chunkSize == 0 ? 1 : chunkSize) {
  // A file of the kernel's (in /proc) reports no size and is read as empty: none of them is a
  // file of the tool, and some never end.
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && status.st_size > 0) {
    unread_ = std::min(static_cast<std::size_t>(status.st_size), kReadLimit);
  }
}

int TextReader::peekSlow() {
  if (ended_) return -1;
  if (pos_ < window_.size() || fd_ < 0) {  // byte 26, or the end of the bytes in memory
    ended_ = true;
    return -1;
  }
  ssize_t count = 0;
  if (unread_ > 0) {
    do {
      count = ::read(fd_, chunk_.data(), std::min(chunk_.size(), unread_));
    } while (count < 0 && errno == EINTR);
  }
  if (count <= 0) {
    if (count < 0) readError_ = errno;
    ended_ = true;
    return -1;
  }
  unread_ -= static_cast<std::size_t>(count);
  window_ = std::string_view(chunk_.data(), static_cast<std::size_t>(count));
  unreported_ += static_cast<std::size_t>(count);
  if (progress_ && unreported_ >= kProgressBytes) {
    unreported_ = 0;
    progress_();
  }
  pos_ = 0;
  return peek();
}

bool TextReader::atLineEnd() {
  const int c = peek();
  return c < 0 || c == kCarriageReturn || (c == kLineFeed && rules_.lineFeedEndsLine);
}

void TextReader::skipLineEnd() {
  const int c = peek();
  if (c == kCarriageReturn) {
    advance();
    if (peek() == kLineFeed) advance();
  } else if (c == kLineFeed && rules_.lineFeedEndsLine) {
    advance();
  }
}

std::size_t TextReader::lineStopIn(std::size_t from) const {
  // memchr runs through a window many times faster than a loop over its bytes, so each search
  // after the first only looks as far as the nearest stop found so far.
  const char* const begin = window_.data();
  std::size_t stop = window_.size();
  const auto nearer = [&](char c) {
    if (const void* hit = std::memchr(begin + from, c, stop - from)) {
      stop = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
    }
  };
  nearer(kCarriageReturn);
  nearer(static_cast<char>(kEndOfFileByte));
  if (rules_.lineFeedEndsLine) nearer(kLineFeed);
  return stop;
}

void TextReader::skipToLineEnd() {
  // A gigabyte-long line is passed window by window, never held.
  while (peek() >= 0) {
    pos_ = lineStopIn(pos_);
    if (pos_ < window_.size()) return;  // at a line end, or at byte 26
  }
}

void TextReader::skipLine() {
  skipToLineEnd();
  skipLineEnd();
}

std::string TextReader::readLine(std::size_t maxLength) {
  std::string line;
  while (line.size() < maxLength && !atLineEnd()) {
    line.push_back(static_cast<char>(peek()));
    advance();
  }
  skipLine();
  return line;
}

namespace {

// Blanks, control characters and every byte that ends a line or the file are at most ' '. The
// scans below look at eight bytes at once: a huge line of blanks or one endless word is passed
// at memory speed.
constexpr std::uint64_t kEachByte = 0x0101'0101'0101'0101;
constexpr std::uint64_t kHighBits = 0x8080'8080'8080'8080;

std::uint64_t eightBytes(const std::uint8_t* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The first byte above ' ' in [at, end), or end.
const std::uint8_t* firstAboveBlank(const std::uint8_t* at, const std::uint8_t* end) {
  // A byte below 0x80 reaches 0x80 when 0x5F is added exactly when it is above 0x20, and a byte
  // from 0x80 on has its high bit already. A carry may only flag a word too early.
  while (end - at >= 8 &&
         (((eightBytes(at) + 0x5F * kEachByte) | eightBytes(at)) & kHighBits) == 0) {
    at += 8;
  }
  while (at != end && *at <= ' ') ++at;
  return at;
}

// The first byte of at most ' ' in [at, end), or end.
const std::uint8_t* firstBlank(const std::uint8_t* at, const std::uint8_t* end) {
  // Flags every word that holds a byte below 0x21, and no other.
  while (end - at >= 8 &&
         ((eightBytes(at) - 0x21 * kEachByte) & ~eightBytes(at) & kHighBits) == 0) {
    at += 8;
  }
  while (at != end && *at > ' ') ++at;
  return at;
}

}  // namespace

void TextReader::skipBlanksUpTo(bool lineEndsStop) {
  while (peek() >= 0) {
    const auto* const begin = reinterpret_cast<const std::uint8_t*>(window_.data());
    std::size_t stop = window_.size();
    if (lineEndsStop) {
      stop = lineStopIn(pos_);
    } else if (const void* hit = std::memchr(begin + pos_, kEndOfFileByte, stop - pos_)) {
      stop = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - begin);
    }
    pos_ = static_cast<std::size_t>(firstAboveBlank(begin + pos_, begin + stop) - begin);
    if (pos_ < window_.size()) return;  // at a word, a line end or byte 26
  }
}

void TextReader::skipBlanksAndLineEnds() {
  skipBlanksUpTo(false);
}

void TextReader::skipBlanks() {
  skipBlanksUpTo(true);
}

void TextReader::skipWord() {
  while (peek() >= 0) {
    const auto* const begin = reinterpret_cast<const std::uint8_t*>(window_.data());
    pos_ = static_cast<std::size_t>(firstBlank(begin + pos_, begin + window_.size()) - begin);
    if (pos_ < window_.size()) return;
  }
}

namespace {

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> TextReader::readNumber(NumberSyntax syntax) {
  enum class State : std::uint8_t { Start, Sign, HexStart, Decimal, Hex, Invalid };
  constexpr std::uint64_t kCap = 0x1'0000'0000;  // past every 32-bit magnitude
  State state = State::Start;
  bool negative = false;
  std::uint64_t magnitude = 0;
  // The whole word is passed over even once it is known to be no number.
  for (int c = peek(); c > ' '; advance(), c = peek()) {
    const bool digit = c >= '0' && c <= '9';
    switch (state) {
      case State::Start:
        if (c == '+' || c == '-') {
          negative = c == '-';
          state = State::Sign;
          continue;
        }
        [[fallthrough]];
      case State::Sign:
        if (c == '$' && syntax == NumberSyntax::DecimalOrHex) {
          state = State::HexStart;
        } else if (digit) {
          magnitude = static_cast<std::uint64_t>(c - '0');
          state = State::Decimal;
        } else {
          state = State::Invalid;
        }
        break;
      case State::Decimal:
        if (digit) {
          magnitude = std::min(kCap, magnitude * 10 + static_cast<std::uint64_t>(c - '0'));
        } else {
          state = State::Invalid;
        }
        break;
      case State::HexStart:
      case State::Hex:
        if (hexDigit(c) >= 0) {
          magnitude = std::min(kCap, magnitude * 16 + static_cast<std::uint64_t>(hexDigit(c)));
          state = State::Hex;
        } else {
          state = State::Invalid;
        }
        break;
      case State::Invalid:
        break;
    }
    if (state == State::Invalid || magnitude >= kCap) {
      // No number whatever follows: the rest of the word is only passed over.
      skipWord();
      break;
    }
  }
  if (state == State::Decimal) {
    const std::uint64_t limit = negative ? 0x8000'0000 : 0x7FFF'FFFF;
    if (magnitude > limit) return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
  }
  if (state == State::Hex) {
    // A hexadecimal number is a 32-bit pattern: $FFFFFFFF is -1.
    if (magnitude >= kCap) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  return std::nullopt;
}

void appendLine(std::string& out, std::string_view text) {
  out.append(text);
  out.push_back(kCarriageReturn);
  out.push_back(kLineFeed);
}

}  // namespace bulleteer
