#include "platform/terminfo_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace bulleteer {
namespace {

enum class Kind : std::uint8_t { Flag, Number, Text };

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
    Standard{"ed", Kind::Text, 7},        Standard{"cup", Kind::Text, 10},
    Standard{"home", Kind::Text, 12},     Standard{"civis", Kind::Text, 13},
    Standard{"cnorm", Kind::Text, 16},    Standard{"cvvis", Kind::Text, 20},
    Standard{"smacs", Kind::Text, 25},    Standard{"blink", Kind::Text, 26},
    Standard{"bold", Kind::Text, 27},     Standard{"smcup", Kind::Text, 28},
    Standard{"dim", Kind::Text, 30},      Standard{"rev", Kind::Text, 34},
    Standard{"smso", Kind::Text, 35},     Standard{"smul", Kind::Text, 36},
    Standard{"rmacs", Kind::Text, 38},    Standard{"sgr0", Kind::Text, 39},
    Standard{"rmcup", Kind::Text, 40},    Standard{"rmso", Kind::Text, 43},
    Standard{"rmul", Kind::Text, 44},     Standard{"rc", Kind::Text, 126},
    Standard{"sc", Kind::Text, 128},      Standard{"sgr", Kind::Text, 131},
    Standard{"acsc", Kind::Text, 146},    Standard{"smam", Kind::Text, 151},
    Standard{"rmam", Kind::Text, 152},    Standard{"enacs", Kind::Text, 155},
    Standard{"u7", Kind::Text, 294},      Standard{"op", Kind::Text, 297},
    Standard{"oc", Kind::Text, 298},      Standard{"initc", Kind::Text, 299},
    Standard{"setf", Kind::Text, 302},    Standard{"setb", Kind::Text, 303},
    Standard{"sitm", Kind::Text, 311},    Standard{"setaf", Kind::Text, 359},
    Standard{"setab", Kind::Text, 360},
};

constexpr std::uint16_t kLegacyMagic = 0432;  // numbers of 16 bits
constexpr std::uint16_t kWideMagic = 01036;   // numbers of 32 bits
constexpr std::size_t kLargestEntry = 1 << 16;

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
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  bool atEnd() const { return at_ >= bytes_.size(); }
  void skip(std::size_t n) { take(n); }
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

// A string of a table at offset, up to its NUL; nothing for a negative offset (absent or
// cancelled) or one outside the table.
std::optional<std::string> stringAt(std::string_view table, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return std::nullopt;
  const std::string_view rest = table.substr(static_cast<std::size_t>(offset));
  const std::size_t end = rest.find('\0');
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

}  // namespace

std::optional<TerminfoFile> TerminfoFile::parse(std::string_view bytes) {
  Reader in(bytes);
  const int magic = in.u16();
  if (magic != kLegacyMagic && magic != kWideMagic) return std::nullopt;
  const bool wide = magic == kWideMagic;
  const int nameSize = in.u16(), flagCount = in.u16(), numberCount = in.u16();
  const int textCount = in.u16(), tableSize = in.u16();
  if (!in.ok() || nameSize >= 0x8000 || flagCount >= 0x8000 || numberCount >= 0x8000 ||
      textCount >= 0x8000 || tableSize >= 0x8000) {
    return std::nullopt;
  }
  auto number = [&] { return wide ? in.s32() : in.s16(); };
  TerminfoFile file;
  in.skip(static_cast<std::size_t>(nameSize));
  for (int i = 0; i < flagCount; ++i) file.flags_.push_back(in.byte() == 1);
  in.alignToEven();
  for (int i = 0; i < numberCount; ++i) file.numbers_.push_back(number());
  std::vector<int> offsets;
  for (int i = 0; i < textCount; ++i) offsets.push_back(in.s16());
  const std::string_view table = in.take(static_cast<std::size_t>(tableSize));
  if (!in.ok()) return std::nullopt;
  for (int offset : offsets) file.texts_.push_back(stringAt(table, offset));

  // The extended section, where there is one: flags, numbers, the offsets of the texts and then
  // of every name, and one table that holds the texts and after them the names.
  in.alignToEven();
  if (in.atEnd()) return file;
  const int extFlags = in.u16(), extNumbers = in.u16(), extTexts = in.u16();
  in.u16();  // how many strings the table holds
  const int extTableSize = in.u16();
  if (!in.ok() || extFlags >= 0x8000 || extNumbers >= 0x8000 || extTexts >= 0x8000 ||
      extTableSize >= 0x8000) {
    return file;  // the standard part stands on its own
  }
  std::vector<bool> flagValues;
  for (int i = 0; i < extFlags; ++i) flagValues.push_back(in.byte() == 1);
  in.alignToEven();
  std::vector<int> numberValues;
  for (int i = 0; i < extNumbers; ++i) numberValues.push_back(number());
  std::vector<int> textOffsets, nameOffsets;
  for (int i = 0; i < extTexts; ++i) textOffsets.push_back(in.s16());
  for (int i = 0; i < extFlags + extNumbers + extTexts; ++i) nameOffsets.push_back(in.s16());
  const std::string_view extTable = in.take(static_cast<std::size_t>(extTableSize));
  if (!in.ok()) return file;
  // The names start after the last text.
  std::size_t namesAt = 0;
  std::vector<std::optional<std::string>> texts;
  for (int offset : textOffsets) {
    texts.push_back(stringAt(extTable, offset));
    if (texts.back()) {
      namesAt = std::max(namesAt, static_cast<std::size_t>(offset) + texts.back()->size() + 1);
    }
  }
  const std::string_view names = extTable.substr(std::min(namesAt, extTable.size()));
  auto nameOf = [&](int i) {
    return stringAt(names, nameOffsets[static_cast<std::size_t>(i)]).value_or("");
  };
  for (int i = 0; i < extFlags; ++i) {
    file.extendedFlags_.push_back({nameOf(i), flagValues[static_cast<std::size_t>(i)]});
  }
  for (int i = 0; i < extNumbers; ++i) {
    file.extendedNumbers_.push_back(
        {nameOf(extFlags + i), numberValues[static_cast<std::size_t>(i)]});
  }
  for (int i = 0; i < extTexts; ++i) {
    const std::optional<std::string>& value = texts[static_cast<std::size_t>(i)];
    if (value) file.extendedTexts_.push_back({nameOf(extFlags + extNumbers + i), *value});
  }
  return file;
}

bool TerminfoFile::flag(std::string_view name) const {
  if (const Standard* s = standardNamed(name, Kind::Flag)) {
    return static_cast<std::size_t>(s->index) < flags_.size() &&
           flags_[static_cast<std::size_t>(s->index)];
  }
  for (const auto& [own, value] : extendedFlags_) {
    if (own == name) return value;
  }
  return false;
}

int TerminfoFile::number(std::string_view name) const {
  int value = -1;
  if (const Standard* s = standardNamed(name, Kind::Number)) {
    if (static_cast<std::size_t>(s->index) < numbers_.size()) {
      value = numbers_[static_cast<std::size_t>(s->index)];
    }
  } else {
    for (const auto& [own, v] : extendedNumbers_) {
      if (own == name) value = v;
    }
  }
  return value < 0 ? -1 : value;
}

std::string TerminfoFile::text(std::string_view name) const {
  if (const Standard* s = standardNamed(name, Kind::Text)) {
    const auto index = static_cast<std::size_t>(s->index);
    return index < texts_.size() && texts_[index] ? *texts_[index] : std::string();
  }
  for (const auto& [own, value] : extendedTexts_) {
    if (own == name) return value;
  }
  return {};
}

std::vector<std::string> terminfoFolders(std::string_view terminfo, std::string_view home,
                                         std::string_view terminfoDirs) {
  constexpr std::string_view kDefault = "/usr/share/terminfo";
  std::vector<std::string> folders;
  if (!terminfo.empty()) folders.emplace_back(terminfo);
  if (!home.empty()) folders.push_back(std::string(home) + "/.terminfo");
  while (!terminfoDirs.empty()) {
    const std::size_t colon = terminfoDirs.find(':');
    const std::string_view one = terminfoDirs.substr(0, colon);
    folders.emplace_back(one.empty() ? kDefault : one);
    if (colon == std::string_view::npos) break;
    terminfoDirs.remove_prefix(colon + 1);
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
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") {
    return std::nullopt;
  }
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : folders) {
    for (const std::string_view letter :
         {std::string_view(term.data(), 1), std::string_view(hex)}) {
      const std::string path = folder + '/' + std::string(letter) + '/' + std::string(term);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      std::string bytes(kLargestEntry, '\0');
      std::size_t got = 0;
      for (ssize_t n;
           got < bytes.size() && (n = ::read(fd, &bytes[got], bytes.size() - got)) > 0;) {
        got += static_cast<std::size_t>(n);
      }
      ::close(fd);
      bytes.resize(got);
      // A file that is no entry hides none further on, as with the terminfo library.
      if (auto entry = TerminfoFile::parse(bytes)) return entry;
    }
  }
  return std::nullopt;
}

}  // namespace bulleteer
