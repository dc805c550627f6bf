#include "platform/terminal_caps.h"

#include <langinfo.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/terminfo_file.h"

namespace bulleteer {
namespace {

// Without the padding ($<2>, the delay a slow terminal needs), which is for tputs to turn into
// a wait and would otherwise show as text.
std::string withoutPadding(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value.substr(i, 2) == "$<") {
      const std::size_t end = value.find('>', i);
      if (end != std::string_view::npos && value.find_first_not_of("0123456789.*/", i + 2) == end &&
          end > i + 2) {
        i = end;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// An environment variable's value; empty where it is not set.
std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::optional<TerminfoEntry> readTerminfo(const std::string& term) {
  const std::optional<TerminfoFile> file = findTerminfo(
      term, terminfoFolders(variable("TERMINFO"), variable("HOME"), variable("TERMINFO_DIRS")));
  if (!file) return std::nullopt;
  auto stringCapability = [&](const char* name) { return withoutPadding(file->text(name)); };
  auto flagCapability = [&](const char* name) { return file->flag(name); };
  TerminfoEntry entry;
  entry.addressesCursor = !stringCapability("cup").empty() && !flagCapability("hc");
  entry.colours = file->number("colors");
  entry.directColour = flagCapability("RGB");
  entry.backColourErase = flagCapability("bce");
  // Only the form the renderer sends counts: a terminal that takes another is sent none.
  entry.eraseCharacters = stringCapability("ech") == "\x1b[%p1%dX";
  entry.columnAddress = stringCapability("hpa") == "\x1b[%i%p1%dG";
  entry.scrollUp = stringCapability("indn") == "\x1b[%p1%dS";
  entry.cursorStyles = !stringCapability("Ss").empty();
  entry.synchronizedOutput = !stringCapability("Sync").empty();
  entry.canChangeColours = flagCapability("ccc");
  entry.reportsCursor = !stringCapability("u7").empty();
  entry.initColour = stringCapability("initc");
  entry.acsc = stringCapability("acsc");
  entry.enterAlternate = stringCapability("smacs");
  entry.exitAlternate = stringCapability("rmacs");
  entry.enableAlternate = stringCapability("enacs");
  entry.attributes = {stringCapability("bold"), stringCapability("rev"), stringCapability("blink"),
                      stringCapability("smul"), stringCapability("sgr0")};
  return entry;
}

TerminalCheck checkTerminal(std::string_view term, std::string_view colorterm,
                            const std::optional<TerminfoEntry>& entry, bool utf8,
                            const std::function<std::string(char32_t)>& encode, bool noColour) {
  TerminalCheck check;
  TerminalProfile& p = check.profile;
  if (term.empty()) {
    check.problem = "TERM is not set, so the terminal is unknown";
    return check;
  }
  if (entry && !entry->addressesCursor) {
    check.problem = "TERM=" + std::string(term) + ": this terminal cannot place the cursor";
    return check;
  }
  if (!entry) {
    // An entry this machine lacks: what nearly every terminal takes, the 16 colours, blanks
    // written out, nothing beyond the VT100's moves and no private modes. It is still asked where
    // its cursor is, as nearly every terminal answers.
    p.colours = noColour ? ColourDepth::Monochrome : ColourDepth::Palette16;
    p.cursorStyles = p.synchronizedOutput = p.backColourErase = false;
    p.eraseCharacters = p.columnAddress = p.scrollUp = false;
    p.glyphs = utf8 ? GlyphSet::utf8Glyphs() : GlyphSet::charsetGlyphs(encode, {}, {}, {}, {});
    return check;
  }
  const TerminfoEntry& e = *entry;
  int colours = e.colours;
  // The entry "xterm" keeps to the 8 colours of old emulators that call themselves that; xterm
  // itself and every emulator that sets TERM=xterm today take the 256.
  if (term == "xterm") colours = std::max(colours, 256);
  // COLORTERM is inherited from the terminal outside by whatever runs inside it: only an entry
  // that has the 256 colours is believed to take 24-bit colour as well, and GNU screen's never
  // (screen 4 passes no 24-bit colour on, though its screen.xterm-256color entry has 256).
  const bool saysDirect =
      (colorterm == "truecolor" || colorterm == "24bit") && !startsWith(term, "screen");
  if (e.directColour || colours >= (1 << 24) || (saysDirect && colours >= 256)) {
    p.colours = ColourDepth::TrueColour;
  } else if (colours >= 256) {
    p.colours = ColourDepth::Palette256;
  } else {
    p.colours = ColourDepth::Palette16;
  }
  // The 16-colour codes need 8 colours at least.
  if (noColour || colours < 8) {
    p.colours = ColourDepth::Monochrome;
    p.monochrome = e.attributes;
  }
  p.cursorStyles = e.cursorStyles;
  p.synchronizedOutput = e.synchronizedOutput;
  p.backColourErase = e.backColourErase;
  p.eraseCharacters = e.eraseCharacters;
  p.columnAddress = e.columnAddress;
  p.scrollUp = e.scrollUp;
  p.answersCursorQuery = e.reportsCursor;
  p.palette = PaletteControl::None;
  if (p.colours != ColourDepth::Monochrome && e.canChangeColours &&
      startsWith(e.initColour, "\x1b]P")) {
    p.palette = PaletteControl::LinuxConsole;
  } else if (e.canChangeColours && startsWith(e.initColour, "\x1b]4;")) {
    p.palette = PaletteControl::Osc4;
  }
  p.glyphs = utf8 ? GlyphSet::utf8Glyphs()
                  : GlyphSet::charsetGlyphs(encode, e.acsc, e.enableAlternate, e.enterAlternate,
                                            e.exitAlternate);
  return check;
}

bool localeNamesUtf8(std::string_view lcAll, std::string_view lcCtype, std::string_view lang) {
  std::string_view name = !lcAll.empty() ? lcAll : !lcCtype.empty() ? lcCtype : lang;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string folded;
  for (char c : codeset) {
    if (c != '-') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return folded == "utf8";
}

namespace {

// Loading a locale costs a tenth of a millisecond at every start; a name that says UTF-8 is
// enough.
bool environmentNamesUtf8() {
  return localeNamesUtf8(variable("LC_ALL"), variable("LC_CTYPE"), variable("LANG"));
}

}  // namespace

bool environmentLocaleIsUtf8() {
  if (environmentNamesUtf8()) return true;
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

TerminalCheck detectTerminal() {
  const std::string termName(variable("TERM"));
  const bool namedUtf8 = environmentNamesUtf8();
  if (!namedUtf8) std::setlocale(LC_CTYPE, "");
  const bool utf8 = namedUtf8 || std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  auto encode = [](char32_t c) {
    std::string out(MB_LEN_MAX, '\0');
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(out.data(), static_cast<wchar_t>(c), &state);
    if (n == static_cast<std::size_t>(-1)) return std::string();
    out.resize(n);
    return out;
  };
  // NO_COLOR counts where it is set and not empty, as no-color.org has it.
  TerminalCheck check = checkTerminal(termName, variable("COLORTERM"), readTerminfo(termName), utf8,
                                      encode, !variable("NO_COLOR").empty());
  // Nothing else of the program depends on the locale.
  if (!namedUtf8) std::setlocale(LC_CTYPE, "C");
  return check;
}

}  // namespace bulleteer
