#include "platform/terminal_caps.h"

#include <langinfo.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// The terminfo library's header defines a macro for every capability name; it comes last so
// that none of them reaches the code above.
#include <curses.h>
#include <term.h>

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

std::string stringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return withoutPadding(value);
}

bool flagCapability(const char* name) {
  return tigetflag(name) > 0;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<TerminfoEntry> readTerminfo(const std::string& term) {
  if (term.empty()) return std::nullopt;
  int status = 0;
  TERMINAL* const before = cur_term;
  // The output descriptor is only asked for its size, which the program does not take from here.
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != OK || status != 1) {
    set_curterm(before);
    return std::nullopt;
  }
  TerminfoEntry entry;
  entry.addressesCursor = !stringCapability("cup").empty() && !flagCapability("hc");
  entry.colours = tigetnum("colors");
  entry.directColour = flagCapability("RGB");
  entry.backColourErase = flagCapability("bce");
  entry.cursorStyles = !stringCapability("Ss").empty();
  entry.synchronizedOutput = !stringCapability("Sync").empty();
  entry.canChangeColours = flagCapability("ccc");
  entry.initColour = stringCapability("initc");
  entry.acsc = stringCapability("acsc");
  entry.enterAlternate = stringCapability("smacs");
  entry.exitAlternate = stringCapability("rmacs");
  entry.enableAlternate = stringCapability("enacs");
  entry.attributes = {stringCapability("bold"), stringCapability("rev"), stringCapability("blink"),
                      stringCapability("smul"), stringCapability("sgr0")};
  del_curterm(set_curterm(before));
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
    check.problem = "the terminal (TERM=" + std::string(term) +
                    ") cannot place the cursor; a full-screen terminal is needed";
    return check;
  }
  if (!entry) {
    // An entry this machine lacks: what nearly every terminal takes, the 16 colours, blanks
    // written out and no private modes.
    p.colours = noColour ? ColourDepth::Monochrome : ColourDepth::Palette16;
    p.cursorStyles = p.synchronizedOutput = p.backColourErase = false;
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

TerminalCheck detectTerminal() {
  const char* term = std::getenv("TERM");
  const char* colorterm = std::getenv("COLORTERM");
  const char* noColour = std::getenv("NO_COLOR");
  const std::string termName = term ? term : "";
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  auto encode = [](char32_t c) {
    std::string out(MB_LEN_MAX, '\0');
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(out.data(), static_cast<wchar_t>(c), &state);
    if (n == static_cast<std::size_t>(-1)) return std::string();
    out.resize(n);
    return out;
  };
  return checkTerminal(termName, colorterm ? colorterm : "", readTerminfo(termName), utf8, encode,
                       noColour != nullptr && noColour[0] != '\0');
}

}  // namespace bulleteer
