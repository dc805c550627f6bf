#include "store/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

TextReader::TextReader(std::string_view bytes, LineRules rules) : rules_(rules), window_(bytes) {}

TextReader::TextReader(const FileHandle& file, LineRules rules, std::size_t chunkSize)
    : rules_(rules), fd_(file.fd()), chunk_(chunkSize == 0 ? 1 : chunkSize) {}

int TextReader::peekSlow() {
  if (ended_) return -1;
  if (pos_ < window_.size() || fd_ < 0) {  // byte 26, or the end of the bytes in memory
    ended_ = true;
    return -1;
  }
  ssize_t count = 0;
  do {
    count = ::read(fd_, chunk_.data(), chunk_.size());
  } while (count < 0 && errno == EINTR);
  if (count <= 0) {
    ended_ = true;
    return -1;
  }
  window_ = std::string_view(chunk_.data(), static_cast<std::size_t>(count));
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

void TextReader::skipLine() {
  while (!atLineEnd()) advance();
  skipLineEnd();
}

std::string TextReader::readLine(std::size_t maxLength) {
  std::string line;
  while (!atLineEnd()) {
    if (line.size() < maxLength) line.push_back(static_cast<char>(peek()));
    advance();
  }
  skipLineEnd();
  return line;
}

void TextReader::skipBlanksAndLineEnds() {
  while (!atEnd() && peek() <= ' ') advance();
}

void TextReader::skipBlanks() {
  while (!atLineEnd() && peek() <= ' ') advance();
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
