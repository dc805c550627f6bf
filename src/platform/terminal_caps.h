// What the terminal can do, from its terminfo entry, the environment and the locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal_profile.h"

namespace bulleteer {

// The capabilities of a terminfo entry that the program uses.
struct TerminfoEntry {
  bool addressesCursor = false;     // cup, and not a hard-copy terminal
  int colours = -1;                 // colors; -1 where the entry has none
  bool directColour = false;        // RGB
  bool backColourErase = false;     // bce
  bool eraseCharacters = false;     // ech is CSI n X
  bool columnAddress = false;       // hpa is CSI n G
  bool scrollUp = false;            // indn is CSI n S
  bool cursorStyles = false;        // Ss
  bool synchronizedOutput = false;  // Sync
  bool canChangeColours = false;    // ccc
  bool reportsCursor = false;       // u7
  std::string initColour;           // initc, unexpanded
  std::string acsc, enterAlternate, exitAlternate, enableAlternate;  // acsc, smacs, rmacs, enacs
  MonochromeSequences attributes{};                                  // bold, rev, blink, smul, sgr0
};

// The entry for term from the terminfo database; nothing when it has none.
std::optional<TerminfoEntry> readTerminfo(const std::string& term);

// A profile for the terminal, or why the program cannot run on it.
struct TerminalCheck {
  TerminalProfile profile;
  std::string problem;  // one line for standard error; empty when the terminal will do
};

// encode gives the locale's bytes for a character (empty where it has none); utf8 says the
// locale's character set is UTF-8. A terminal of fewer than 8 colours, or any where noColour
// asks for none, is drawn in monochrome.
TerminalCheck checkTerminal(std::string_view term, std::string_view colorterm,
                            const std::optional<TerminfoEntry>& entry, bool utf8,
                            const std::function<std::string(char32_t)>& encode,
                            bool noColour = false);

// Whether the locale the environment names for characters (LC_ALL, else LC_CTYPE, else LANG:
// the first that is set and not empty) has UTF-8 for its character set, by its name
// ("en_US.UTF-8", "C.utf8@euro").
bool localeNamesUtf8(std::string_view lcAll, std::string_view lcCtype, std::string_view lang);

// Whether the environment's locale has UTF-8 for its character set: by its name where that says
// so, else by loading it, the C locale set again afterwards.
bool environmentLocaleIsUtf8();

// checkTerminal for TERM, COLORTERM, NO_COLOR (no colour where it is set and not empty, as
// no-color.org has it) and the character set of the environment's locale. A locale named for
// UTF-8 is taken at its word; any other is loaded for its character set and the bytes of the
// glyphs in it, and the C locale is set again afterwards.
TerminalCheck detectTerminal();

}  // namespace bulleteer
