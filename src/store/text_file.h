// Reading the CP437 text files the tool keeps: lines and their ends, the byte that ends a file,
// and the whole numbers written on lines. One reader serves a file on disk and bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"

namespace bulleteer {

inline constexpr std::uint8_t kEndOfFileByte = 26;  // ends a text file wherever it stands

// How a kind of file ends its lines: CR LF and CR always do; a lone LF only where this says so.
struct LineRules {
  bool lineFeedEndsLine = false;
};

// A file descriptor that is closed when it goes.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens a regular file for reading. A missing file, a folder, a device or a pipe is a file that
// cannot be opened: reading one would fail, block or never end.
std::optional<FileHandle> openForReading(const std::filesystem::path& path);

enum class NumberSyntax : std::uint8_t {
  Decimal,       // [+|-]digits
  DecimalOrHex,  // [+|-]digits or [+|-]$hexdigits
};

// The most of a file that is ever read. The largest file the tool or the DOS tool writes is an
// index of 200 slots, 9,008 bytes; a file that goes on far past that (a huge sparse file, a link
// to an endless one) is read only this far, which takes milliseconds, so every screen comes up
// at once and Ctrl-C is seen in time.
inline constexpr std::size_t kReadLimit = std::size_t{1} << 20;

class TextReader {
 public:
  static constexpr std::size_t kChunkSize = 64 * 1024;

  // The bytes must outlive the reader.
  TextReader(std::string_view bytes, LineRules rules);
  TextReader(std::string&& bytes, LineRules rules) = delete;
  // Reads the file in chunks, never past the size the file reports when opened nor past
  // kReadLimit: what lies beyond is no part of it. The file must outlive the reader. A read
  // error counts as the end of the file.
  TextReader(const FileHandle& file, LineRules rules, std::size_t chunkSize = kChunkSize);

  // Called after every kProgressBytes read from a file, so that a read from a slow disk or a
  // network mount can keep the screen alive; never for bytes in memory.
  static constexpr std::size_t kProgressBytes = 256 << 10;
  void whileReading(std::function<void()> progress) { progress_ = std::move(progress); }

  // The byte under the reading position, or -1 at the end of the file.
  int peek() {
    if (pos_ < window_.size() && static_cast<std::uint8_t>(window_[pos_]) != kEndOfFileByte) {
      return static_cast<std::uint8_t>(window_[pos_]);
    }
    return peekSlow();
  }
  void advance() {
    if (peek() >= 0) ++pos_;
  }
  bool atEnd() { return peek() < 0; }
  // At a line end or at the end of the file.
  bool atLineEnd();
  // Passes one line end (CR LF, CR, or LF where the rules take it as one).
  void skipLineEnd();
  // Passes the rest of the line and its end.
  void skipLine();
  // The characters up to the line end, at most maxLength of them; the rest of the line and its
  // end are passed over, so the next read starts on the next line.
  std::string readLine(std::size_t maxLength);
  // Passes bytes of code 32 or less (blanks, control characters, line ends).
  void skipBlanksAndLineEnds();
  // Passes bytes of code 32 or less up to the line end.
  void skipBlanks();
  // Reads the word under the reading position (up to the next byte of code 32 or less) as a
  // 32-bit number; nothing when the word is empty, not a number in that syntax, or too large.
  std::optional<std::int32_t> readNumber(NumberSyntax syntax);
  // The errno of a read from the file that failed (and so ended it), 0 when none did.
  int readError() const { return readError_; }

 private:
  int peekSlow();
  // The first byte from `from` on in the window that ends a line or the file, or its size.
  std::size_t lineStopIn(std::size_t from) const;
  // Passes bytes up to the line end or the end of the file.
  void skipToLineEnd();
  // Passes bytes of code 32 or less, up to the line end where lineEndsStop says so.
  void skipBlanksUpTo(bool lineEndsStop);
  // Passes bytes above code 32.
  void skipWord();

  LineRules rules_;
  std::string_view window_;
  std::size_t pos_ = 0;
  int fd_ = -1;             // -1 when all bytes are in window_
  std::size_t unread_ = 0;  // of the file, what may still be read
  std::vector<char> chunk_;
  bool ended_ = false;
  std::function<void()> progress_;
  std::size_t unreported_ = 0;  // bytes read since progress_ was last called
  int readError_ = 0;
};

// The bytes of an opened file, up to the size it reported when opened and never past
// kReadLimit, as a TextReader would see them; nothing on a read error.
std::optional<std::string> readFileBytes(const FileHandle& file);

// Appends text and CR LF.
void appendLine(std::string& out, std::string_view text);

}  // namespace bulleteer
