/*
 * Reads the configuration into the caller's Config, from a file below a root folder or from bytes
 * in memory. Both ways build a TextReader with the same line rules and hand it to one parser, so
 * they accept the same text. The parser takes the number first and goes on to the substitution
 * lines only when it is in range.
 */
#include "store/config.h"

#include <algorithm>

#include "common/text.h"
#include "store/dos_names.h"
#include "store/text_file.h"

namespace bulleteer {
namespace {

constexpr std::string_view kConfigName = "q!-news.ini";

// CR LF or CR ends a line of the configuration file; a lone line feed is part of the line.
constexpr LineRules kConfigLines{.lineFeedEndsLine = false};

void readSubstitution(TextReader& in, SubstitutionText& text) {
  // The limit passed here is what keeps the copy below inside the 30-byte buffer.
  const std::string line = in.readLine(kSubstitutionLength);
  std::copy(line.begin(), line.end(), text.buffer.begin());
  text.length = static_cast<std::uint8_t>(line.size());
}

ConfigRead readConfigText(TextReader& in, Config& config) {
  in.skipBlanksAndLineEnds();
  // A first word that is no number counts as 0.
  config.maxBacktrack = low16Signed(in.readNumber(NumberSyntax::DecimalOrHex).value_or(0));
  // The number is stored before it is checked: 14 returns OutOfRange and stays in config.
  if (config.maxBacktrack < kMinBacktrack || config.maxBacktrack > kMaxBacktrack) {
    return ConfigRead::OutOfRange;
  }
  in.skipLine();
  for (FontSubstitution& pair : config.fontSubstitutions) {
    readSubstitution(in, pair.from);
    readSubstitution(in, pair.to);
  }
  return ConfigRead::Ok;
}

}  // namespace

std::string SubstitutionText::text() const {
  // length is a public field, so it is clamped: 200 gives 30 characters, not a read past the
  // buffer.
  const std::size_t size = std::min<std::size_t>(length, kSubstitutionLength);
  return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

ConfigRead readConfig(const std::filesystem::path& root, Config& config) {
  const std::optional<FileHandle> file = openForReading(findEntry(root, kConfigName));
  if (!file) return ConfigRead::Missing;
  TextReader in(*file, kConfigLines);
  return readConfigText(in, config);
}

ConfigRead parseConfig(std::string_view bytes, Config& config) {
  TextReader in(bytes, kConfigLines);
  return readConfigText(in, config);
}

}  // namespace bulleteer
