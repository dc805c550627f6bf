// A terminal's compiled terminfo entry, read straight from the database's file: the few
// capabilities the program asks for, without loading and setting up the terminfo library,
// which would cost a fifth of a millisecond at every start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bulleteer {

class TerminfoFile {
 public:
  enum class Kind : std::uint8_t { Flag, Number, Text };

  // The entry in the compiled format (legacy 16-bit or 32-bit numbers, with or without the
  // extended section of user-defined capabilities); nothing when the bytes are not one.
  static std::optional<TerminfoFile> parse(std::string_view bytes);

  // Standard capabilities by their short names, from a table of those the program may ask
  // for, and extended ones ("RGB", "Sync", "Ss") by theirs. Absent or cancelled: false, -1 and
  // the empty text.
  bool flag(std::string_view name) const;
  int number(std::string_view name) const;
  std::string text(std::string_view name) const;

 private:
  // Only where things stand is kept: the entry's bytes are read when asked, and a start asks
  // for some fifteen of its hundreds of capabilities.
  struct Extended {
    Kind kind;
    std::size_t nameAt;  // where its name stands in bytes_
    int value;           // a flag or a number, or where its text stands in bytes_ (-1: none)
  };
  bool flagAt(int index) const;
  int numberAt(int index) const;
  std::string textAt(int at) const;  // up to its NUL; at < 0: none
  int standardTextAt(int index) const;

  std::string bytes_;
  bool wide_ = false;  // numbers of 32 bits
  std::size_t flagsAt_ = 0, numbersAt_ = 0, textsAt_ = 0, tableAt_ = 0;
  int flagCount_ = 0, numberCount_ = 0, textCount_ = 0, tableSize_ = 0;
  std::vector<Extended> extended_;
};

// The folders searched for an entry, in the terminfo library's order: TERMINFO, then
// ~/.terminfo, then each of TERMINFO_DIRS (an empty one is /usr/share/terminfo), then the
// system's folders. Empty arguments are variables that are not set.
std::vector<std::string> terminfoFolders(std::string_view terminfo, std::string_view home,
                                         std::string_view terminfoDirs);

// The entry for term in the first of folders that has one (under its first letter, or that
// letter in hex as on file systems that ignore case); nothing when none has it or the name
// could lead out of the folder.
std::optional<TerminfoFile> findTerminfo(std::string_view term,
                                         const std::vector<std::string>& folders);

}  // namespace bulleteer
