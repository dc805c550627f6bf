/*
 * Decodes compiled terminfo entries and looks capabilities up in them by name. The parser walks
 * the header and the sections once, in file order, and notes where each section starts; it keeps
 * its own copy of the bytes, so what it records are offsets into that copy. A lookup first tries
 * the fixed table of standard names, whose index leads to a place in a section, and turns to the
 * entry's extended names only when the table has no match. The file search builds paths from the
 * folders in order, reads each candidate and lets the parser decide whether it is an entry.
 */
#include "platform/terminfo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace bulleteer {
namespace {

using Kind = TerminfoFile::Kind;

// Name and kind together identify a row. The index counts within one kind, so the same index may
// stand for a flag, a number and a text.
struct Standard {
  std::string_view name;
  Kind kind;
  int index;  // its place in the entry's section of its kind, fixed by the format
};

// The standard capabilities by name. The terminfo library knows all of them; the program needs
// these, and a name missing here reads as absent.
constexpr std::array kStandard = {
    Standard{"am", Kind::Flag, 1},        Standard{"xenl", Kind::Flag, 4},
    Standard{"hc", Kind::Flag, 7},        Standard{"ccc", Kind::Flag, 27},
    Standard{"bce", Kind::Flag, 28},      Standard{"cols", Kind::Number, 0},
    Standard{"lines", Kind::Number, 2},   Standard{"xmc", Kind::Number, 4},
    Standard{"colors", Kind::Number, 13}, Standard{"pairs", Kind::Number, 14},
    Standard{"ncv", Kind::Number, 15},    Standard{"csr", Kind::Text, 3},
    Standard{"clear", Kind::Text, 5},     Standard{"el", Kind::Text, 6},
    Standard{"ed", Kind::Text, 7},        Standard{"hpa", Kind::Text, 8},
    Standard{"cup", Kind::Text, 10},      Standard{"ech", Kind::Text, 37},
    Standard{"indn", Kind::Text, 109},    Standard{"home", Kind::Text, 12},
    Standard{"civis", Kind::Text, 13},    Standard{"cnorm", Kind::Text, 16},
    Standard{"cvvis", Kind::Text, 20},    Standard{"smacs", Kind::Text, 25},
    Standard{"blink", Kind::Text, 26},    Standard{"bold", Kind::Text, 27},
    Standard{"smcup", Kind::Text, 28},    Standard{"dim", Kind::Text, 30},
    Standard{"rev", Kind::Text, 34},      Standard{"smso", Kind::Text, 35},
    Standard{"smul", Kind::Text, 36},     Standard{"rmacs", Kind::Text, 38},
    Standard{"sgr0", Kind::Text, 39},     Standard{"rmcup", Kind::Text, 40},
    Standard{"rmso", Kind::Text, 43},     Standard{"rmul", Kind::Text, 44},
    Standard{"rc", Kind::Text, 126},      Standard{"sc", Kind::Text, 128},
    Standard{"sgr", Kind::Text, 131},     Standard{"acsc", Kind::Text, 146},
    Standard{"smam", Kind::Text, 151},    Standard{"rmam", Kind::Text, 152},
    Standard{"enacs", Kind::Text, 155},   Standard{"u7", Kind::Text, 294},
    Standard{"op", Kind::Text, 297},      Standard{"oc", Kind::Text, 298},
    Standard{"initc", Kind::Text, 299},   Standard{"setf", Kind::Text, 302},
    Standard{"setb", Kind::Text, 303},    Standard{"sitm", Kind::Text, 311},
    Standard{"setaf", Kind::Text, 359},   Standard{"setab", Kind::Text, 360},
};

// Written in octal: 0432 is 0x011A, stored as the bytes 1A 01, and 01036 is 0x021E, stored as 1E
// 02.
constexpr std::uint16_t kLegacyMagic = 0432;  // numbers of 16 bits
constexpr std::uint16_t kWideMagic = 01036;   // numbers of 32 bits
constexpr std::size_t kLargestEntry = 1 << 16;

// A null result sends the caller on to the extended capabilities; that also happens when the name
// is in the table under another kind.
const Standard* standardNamed(std::string_view name, Kind kind) {
  for (const Standard& s : kStandard) {
    if (s.name == name && s.kind == kind) return &s;
  }
  return nullptr;
}

// Reads the little-endian fields of the format, never past the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  // A failure sticks: after one short read every later take is empty and the integer readers give
  // 0, so a caller can read a run of fields and check once at the end.
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  bool atEnd() const { return at_ >= bytes_.size(); }
  void skip(std::size_t n) { take(n); }
  // Even is counted from the start of the bytes. With a 12-byte header, 20 bytes of names and 5
  // flags the position is 37, and one padding byte is skipped to reach 38.
  void alignToEven() {
    if (at_ % 2 != 0) skip(1);
  }
  std::uint8_t byte() {
    const std::string_view b = take(1);
    return b.empty() ? 0 : static_cast<std::uint8_t>(b[0]);
  }
  int u16() {
    const std::string_view b = take(2);
    if (b.size() < 2) return 0;
    return static_cast<std::uint8_t>(b[0]) | (static_cast<std::uint8_t>(b[1]) << 8);
  }
  // Brings the stored two's complement back: 0xFFFF becomes -1 and 0xFFFE becomes -2, the format's
  // marks for absent and cancelled.
  int s16() {
    const int v = u16();
    return v >= 0x8000 ? v - 0x10000 : v;
  }
  int s32() {
    const std::string_view b = take(4);
    if (b.size() < 4) return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[i]);
    return static_cast<std::int32_t>(v);
  }
  // All or nothing: a request that does not fit moves nothing. at_ never passes the size, so the
  // subtraction cannot wrap, whereas at_ + n could for a huge n.
  std::string_view take(std::size_t n) {
    if (!ok_ || n > bytes_.size() - at_) {
      ok_ = false;
      return {};
    }
    const std::string_view part = bytes_.substr(at_, n);
    at_ += n;
    return part;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::optional<TerminfoFile> TerminfoFile::parse(std::string_view bytes) {
  TerminfoFile file;
  file.bytes_ = bytes;
  Reader in(file.bytes_);
  const int magic = in.u16();
  // Bytes too short for a magic number read as 0 and are turned away here as well.
  if (magic != kLegacyMagic && magic != kWideMagic) return std::nullopt;
  file.wide_ = magic == kWideMagic;
  const int nameSize = in.u16();
  file.flagCount_ = in.u16();
  file.numberCount_ = in.u16();
  file.textCount_ = in.u16();
  file.tableSize_ = in.u16();
  // The header's fields are signed 16-bit values, so 0x8000 and above would be negative sizes.
  // This one check of ok() covers all the header reads above.
  if (!in.ok() || nameSize >= 0x8000 || file.flagCount_ >= 0x8000 || file.numberCount_ >= 0x8000 ||
      file.textCount_ >= 0x8000 || file.tableSize_ >= 0x8000) {
    return std::nullopt;
  }
  const std::size_t numberSize = file.wide_ ? 4 : 2;
  in.skip(static_cast<std::size_t>(nameSize));
  file.flagsAt_ = in.at();
  in.skip(static_cast<std::size_t>(file.flagCount_));
  in.alignToEven();
  file.numbersAt_ = in.at();
  in.skip(static_cast<std::size_t>(file.numberCount_) * numberSize);
  file.textsAt_ = in.at();
  // Text offsets take two bytes each, also in entries with 32-bit numbers.
  in.skip(static_cast<std::size_t>(file.textCount_) * 2);
  file.tableAt_ = in.at();
  in.skip(static_cast<std::size_t>(file.tableSize_));
  // Past this point each standard section is known to lie within bytes_, which is what lets flagAt
  // index it without a check of its own.
  if (!in.ok()) return std::nullopt;

  // The extended section, where there is one: flags, numbers, the offsets of the texts and then
  // of every name, and one table that holds the texts and after them the names.
  in.alignToEven();
  // An entry of odd length without a padding byte fails the alignment but stays at its end, so it
  // still returns here as a complete standard entry.
  if (in.atEnd()) return file;
  const int extFlags = in.u16(), extNumbers = in.u16(), extTexts = in.u16();
  in.u16();  // how many strings the table holds
  const int extTableSize = in.u16();
  if (!in.ok() || extFlags >= 0x8000 || extNumbers >= 0x8000 || extTexts >= 0x8000 ||
      extTableSize >= 0x8000) {
    return file;  // the standard part stands on its own
  }
  std::vector<Extended> extended;
  for (int i = 0; i < extFlags; ++i) extended.push_back({Kind::Flag, 0, in.byte() == 1});
  in.alignToEven();
  for (int i = 0; i < extNumbers; ++i) {
    extended.push_back({Kind::Number, 0, file.wide_ ? in.s32() : in.s16()});
  }
  // For now the value is an offset in the extended table; the loop below turns it into a position
  // in bytes_.
  for (int i = 0; i < extTexts; ++i) extended.push_back({Kind::Text, 0, in.s16()});
  std::vector<int> nameOffsets;
  // Names come in the same order as the capabilities, flags then numbers then texts, so
  // nameOffsets[i] belongs to extended[i]. Reordering either list would mismatch them.
  for (std::size_t i = 0; i < extended.size(); ++i) nameOffsets.push_back(in.s16());
  const std::size_t extTableAt = in.at();
  const std::string_view extTable = in.take(static_cast<std::size_t>(extTableSize));
  // Nothing has been put in file.extended_ yet, so a section cut short is dropped whole.
  if (!in.ok()) return file;
  // A text's offset counts from the table's start; a name's from the end of the last text.
  std::size_t namesAt = 0;
  // With the texts "AB" at 0 and "C" at 3, their NULs stand at 2 and 4, so namesAt ends as 5 and a
  // name offset of 0 means byte 5 of the table. A text that is absent or has no NUL becomes -1 and
  // does not move namesAt.
  for (Extended& e : extended) {
    if (e.kind != Kind::Text) continue;
    const std::size_t end = e.value < 0 ? std::string_view::npos
                                        : extTable.find('\0', static_cast<std::size_t>(e.value));
    if (end == std::string_view::npos) {
      e.value = -1;
      continue;
    }
    namesAt = std::max(namesAt, end + 1);
    e.value += static_cast<int>(extTableAt);
  }
  for (std::size_t i = 0; i < extended.size(); ++i) {
    const int offset = nameOffsets[i];
    if (offset < 0 || namesAt + static_cast<std::size_t>(offset) >= extTable.size()) continue;
    const std::size_t nameAt = namesAt + static_cast<std::size_t>(offset);
    // The lookups compare names as C strings, so a name must have its NUL inside the table. A
    // capability whose name fails is left out, as nobody could ask for it.
    if (extTable.find('\0', nameAt) == std::string_view::npos) continue;
    extended[i].nameAt = extTableAt + nameAt;
    file.extended_.push_back(extended[i]);
  }
  return file;
}

// An entry may hold fewer flags than the standard list: with 20 stored, index 28 is simply absent.
// Only the byte 1 counts as set, so a cancelled flag reads as false.
bool TerminfoFile::flagAt(int index) const {
  return index < flagCount_ && bytes_[flagsAt_ + static_cast<std::size_t>(index)] == 1;
}

// For index 13 the value stands 26 bytes into the section, or 52 when numbers are wide. Absent and
// cancelled values both come back as -1.
int TerminfoFile::numberAt(int index) const {
  if (index >= numberCount_) return -1;
  Reader in(bytes_);
  in.skip(numbersAt_ + static_cast<std::size_t>(index) * (wide_ ? 4 : 2));
  const int value = wide_ ? in.s32() : in.s16();
  return value < 0 ? -1 : value;
}

// Turns an index into a position in bytes_, the form textAt takes, or -1 when the text is absent,
// cancelled or its offset lies outside the table.
int TerminfoFile::standardTextAt(int index) const {
  if (index >= textCount_) return -1;
  Reader in(bytes_);
  in.skip(textsAt_ + static_cast<std::size_t>(index) * 2);
  const int offset = in.s16();
  if (offset < 0 || offset >= tableSize_) return -1;
  return static_cast<int>(tableAt_) + offset;
}

std::string TerminfoFile::textAt(int at) const {
  if (at < 0) return {};
  const std::size_t from = static_cast<std::size_t>(at);
  const std::size_t end = bytes_.find('\0', from);
  // A standard text runs to its NUL within the table; one without it is none.
  const std::size_t tableEnd = tableAt_ + static_cast<std::size_t>(tableSize_);
  // Positions before tableEnd are standard texts, and a NUL found at or after tableEnd is not
  // theirs. Extended texts stand further on, and parse has already made sure that theirs end
  // within their own table.
  if (end == std::string::npos || (from < tableEnd && end >= tableEnd)) return {};
  return bytes_.substr(from, end - from);
}

bool TerminfoFile::flag(std::string_view name) const {
  if (const Standard* s = standardNamed(name, Kind::Flag)) return flagAt(s->index);
  for (const Extended& e : extended_) {
    if (e.kind == Kind::Flag && name == bytes_.c_str() + e.nameAt) return e.value != 0;
  }
  return false;
}

int TerminfoFile::number(std::string_view name) const {
  if (const Standard* s = standardNamed(name, Kind::Number)) return numberAt(s->index);
  for (const Extended& e : extended_) {
    if (e.kind == Kind::Number && name == bytes_.c_str() + e.nameAt) {
      return e.value < 0 ? -1 : e.value;
    }
  }
  return -1;
}

std::string TerminfoFile::text(std::string_view name) const {
  // A standard name is settled here even when its text is absent; the extended list is not tried
  // for it. Extended values are already positions in bytes_.
  if (const Standard* s = standardNamed(name, Kind::Text)) return textAt(standardTextAt(s->index));
  for (const Extended& e : extended_) {
    if (e.kind == Kind::Text && name == bytes_.c_str() + e.nameAt) return textAt(e.value);
  }
  return {};
}

std::vector<std::string> terminfoFolders(std::string_view terminfo, std::string_view home,
                                         std::string_view terminfoDirs) {
  constexpr std::string_view kDefault = "/usr/share/terminfo";
  std::vector<std::string> folders;
  if (!terminfo.empty()) folders.emplace_back(terminfo);
  if (!home.empty()) folders.push_back(std::string(home) + "/.terminfo");
  // "/a::/b" gives /a, the default folder and /b. Folders named twice stay in the list twice,
  // which costs only a repeated attempt to open.
  while (!terminfoDirs.empty()) {
    const std::size_t colon = terminfoDirs.find(':');
    const std::string_view one = terminfoDirs.substr(0, colon);
    folders.emplace_back(one.empty() ? kDefault : one);
    if (colon == std::string_view::npos) break;
    terminfoDirs.remove_prefix(colon + 1);
    // Removing the last colon leaves nothing, which would end the loop before the empty part after
    // it was counted.
    if (terminfoDirs.empty()) folders.emplace_back(kDefault);  // a trailing colon
  }
  for (std::string_view system :
       {std::string_view("/etc/terminfo"), std::string_view("/lib/terminfo"), kDefault}) {
    folders.emplace_back(system);
  }
  return folders;
}

std::optional<TerminfoFile> findTerminfo(std::string_view term,
                                         const std::vector<std::string>& folders) {
  // The name becomes the last part of a path, so a slash or a dot name is refused. The empty name
  // must go too, since term[0] is read below.
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") {
    return std::nullopt;
  }
  char hex[3];
  // The cast keeps a byte above 0x7F from being sign-extended into more than two digits. For
  // "xterm" the paths tried in a folder are x/xterm and then 78/xterm.
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : folders) {
    for (const std::string_view letter :
         {std::string_view(term.data(), 1), std::string_view(hex)}) {
      const std::string path = folder + '/' + std::string(letter) + '/' + std::string(term);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      std::string bytes(kLargestEntry, '\0');
      std::size_t got = 0;
      // A read may return less than asked, so it goes on until the end of the file, an error or a
      // full buffer. What lies beyond kLargestEntry is not read.
      for (ssize_t n;
           got < bytes.size() && (n = ::read(fd, &bytes[got], bytes.size() - got)) > 0;) {
        got += static_cast<std::size_t>(n);
      }
      ::close(fd);
      // Without this the zero fill would follow the entry, and parse would take it for an extended
      // section.
      bytes.resize(got);
      // A file that is no entry hides none further on, as with the terminfo library.
      if (auto entry = TerminfoFile::parse(bytes)) return entry;
    }
  }
  return std::nullopt;
}

}  // namespace bulleteer
