#include "sessions.h"

#include <algorithm>
#include <stdexcept>

#include "app/main_loop.h"
#include "app/startup.h"
#include "platform/keys.h"
#include "program.h"
#include "store/news_writer.h"
#include "workflows/effect_names.h"
#include "workflows/enter_news.h"

namespace bulleteer::bench {

void writeFiveItems(const TempFolder& folder) {
  folder.write("q!-news.ini", "200\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  NewsStore store;
  store.root = folder.path();
  static_cast<void>(ensureDataFolder(store.root));
  static_cast<void>(clearIndex(store, 200));
  store.nextNumber = 6;
  for (int k = 1; k <= 5; ++k) {
    const std::string number = numberText(static_cast<std::int16_t>(6 - k));
    store.index[k].number = number;
    store.index[k].title = std::string("NEWS ITEM ") + number + std::string(12, ' ');
    store.index[k].date = "231226";
    store.index[k].effect = static_cast<std::uint8_t>(k);
    std::string body;
    for (int line = 1; line <= kNewsLines; ++line) {
      std::string text = "LINE " + std::to_string(line) + " OF ITEM " + number;
      text.resize(75, ' ');
      body += text + "\r\n";
    }
    folder.write("data/" + number + ".dat", body);
  }
  static_cast<void>(saveIndex(store, 200));
}

KeyScript& KeyScript::press(const std::string& key, std::int64_t pauseUs) {
  keys_.emplace_back(at_, key);
  at_ += pauseUs;
  return *this;
}

KeyScript& KeyScript::typeText(const std::string& text, std::int64_t pauseUs) {
  for (const char c : text) press(std::string(1, c), pauseUs);
  return *this;
}

KeyScript& KeyScript::saves() {
  saving_.push_back(keys_.size() - 1);
  return *this;
}

bool KeyScript::savesFiles(std::size_t key) const {
  return std::find(saving_.begin(), saving_.end(), key) != saving_.end();
}

KeyScript& KeyScript::rest(const std::string& screen, std::int64_t us) {
  rests_.push_back({keys_.size(), screen, us});
  at_ += us;
  return *this;
}

const std::string& downKey() {
  static const std::string key = keys::extendedKey(keys::kScanDown);
  return key;
}

const std::string& upKey() {
  static const std::string key = keys::extendedKey(keys::kScanUp);
  return key;
}

namespace {

// Runs the main loop from its first pass on keys typed at given moments, until it ends or waits
// for a key the script does not hold.
Frames recordRun(const std::filesystem::path& root, std::int16_t maxBacktrack,
                 const std::vector<std::pair<std::int64_t, std::string>>& keys) {
  ScriptedHost host;
  for (const auto& [at, key] : keys) host.typeAt(at, key);
  Console console(host);
  Program program(console);
  program.news.root = root;
  program.config.maxBacktrack = maxBacktrack;
  console.speedUnit = 25;
  fillEffectNames(program);
  try {
    runMainLoop(program);
  } catch (const ProgramEnd&) {
  } catch (const ScriptExhausted&) {
  }
  return host.frames();
}

}  // namespace

// Keys a person would type, a third of a second apart, once the title has come up: down,
// down, up, then down to the fifth entry, EXiT.
Frames recordMenuRun() {
  TempFolder folder;
  KeyScript script(1'500'000);
  for (const std::string& key :
       {downKey(), downKey(), upKey(), downKey(), downKey(), downKey(), std::string("\r")}) {
    script.press(key, 350'000);
  }
  return recordRun(folder.path(), 15, script.keys());
}

// The list of 200 slots: scrolled to the last slot and back at key-repeat pace, then five items
// opened and left, then the list left. Ends at the next main menu.
Frames recordListRun() {
  TempFolder folder;
  writeFiveItems(folder);

  KeyScript script(1'500'000);
  script.press(downKey(), 350'000).press("\r", 350'000);
  for (int i = 0; i < 199; ++i) script.press(downKey(), 33'000);
  for (int i = 0; i < 199; ++i) script.press(upKey(), 33'000);
  for (int i = 0; i < 5; ++i) {
    script.press("\r", 500'000).press("\x1b", 350'000).press(downKey(), 350'000);
  }
  script.press("\x1b", 350'000);
  return recordRun(folder.path(), 200, script.keys());
}

Frames recordTyping() {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "data");
  ScriptedHost host;
  host.type("TYPING\r");
  const std::string_view letters = "the quick brown fox jumps over the lazy dog ";
  for (int i = 0; i < kTypedCharacters; ++i) {
    host.type(letters.substr(static_cast<std::size_t>(i) % letters.size(), 1));
  }
  host.type("\x1b" + keys::extendedKey(keys::kScanUp) + "\r");  // ABORT NEWS
  Console console(host);
  Program program(console);
  program.news.root = folder.path();
  program.config.maxBacktrack = 15;
  console.speedUnit = 25;
  enterNews(program);
  const auto& frames = host.frames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i].frame;
    if (f.cursorRow == 6 && f.cursorColumn == 3 && f.cursorShape == CursorShape::Block) {
      if (i + kTypedCharacters >= frames.size()) break;
      return {frames.begin() + static_cast<std::ptrdiff_t>(i),
              frames.begin() + static_cast<std::ptrdiff_t>(i + kTypedCharacters + 1)};
    }
  }
  throw std::runtime_error("the writing screen never showed");
}

// The first font substitution turns a and e into \xc3\xa4 and \xc3\xa9.
const char* const kWholeSessionConfig = "15\r\nae\r\n\x84\x82\r\n\r\n\r\n\r\n\r\n";

KeyScript wholeSessionKeys() {
  constexpr std::int64_t kMove = 300'000;      // a move of a bar
  constexpr std::int64_t kLetter = 90'000;     // a typed character
  constexpr std::int64_t kScreen = 1'500'000;  // a screen that comes up with an animation
  const std::string esc(1, static_cast<char>(keys::kEsc));
  const std::string enter(1, static_cast<char>(keys::kEnter));
  KeyScript script(1'000'000);
  // First run: YEP! CREATE THE iNDEXFiLE, DESTROY *ALL* NEWS!, then the splash and the menu.
  script.press(enter, 1'000'000).saves().press(enter, 4'500'000).saves();
  script.rest("the main menu", 5'000'000);
  // ENTER NEWS, saved as it is.
  script.press(enter, kScreen).typeText("FIRST ITEM", kLetter).press(enter, kScreen);
  script.typeText("the first line of the first item", kLetter).press(downKey(), kMove);
  script.typeText("and its second line", kLetter).press(esc, kScreen);
  script.press(downKey(), kMove).press(enter, 3'000'000).saves();  // SAVE NEWS
  // ENTER NEWS again, saved through CHOOSE EFFECT: the first font substitution, an effect.
  script.press(enter, kScreen).typeText("SECOND ITEM", kLetter).press(enter, kScreen);
  script.typeText("ae, ea", kLetter).press(esc, kScreen);
  script.press(enter, kScreen).press(enter, kScreen);  // CHOOSE EFFECT, the first pair
  script.press(downKey(), kMove).press(downKey(), kMove).press(enter, 3'000'000).saves();
  // LiST NEWS: the newest item opened, given another title and effect; the next one opened.
  script.press(downKey(), kMove).press(enter, kScreen).rest("the list", 5'000'000);
  script.press(enter, kScreen);
  script.press("T", kScreen).typeText("REVISED", kLetter).press(enter, kScreen);
  script.press("E", kScreen).press(downKey(), kMove).press(enter, kScreen);
  script.press(esc, kScreen).press(downKey(), kMove).press(enter, kScreen);
  script.press(esc, kScreen).press(esc, 3'000'000).saves();
  // ABOUT!, the page built up and left.
  script.press(downKey(), kMove).press(downKey(), kMove).press(downKey(), kMove);
  script.press(enter, 12'000'000).press(enter, 3'000'000);
  // EXiT.
  script.press(upKey(), kMove).press(enter, 3'000'000);
  return script;
}

namespace {

std::string textOf(const Frame& frame) {
  std::string text;
  for (int i = 0; i < kScreenCells; ++i) {
    text += static_cast<char>(frame.video[i * 2]);
    if (i % kScreenColumns == kScreenColumns - 1) text += '\n';
  }
  return text;
}

// A script that falls out of step with the program shows other screens: the texts that tell
// each screen of the session, in the order they come.
void checkEveryScreenShowed(const Frames& frames) {
  const std::string_view marks[] = {"YEP! CREATE THE iNDEXFiLE",
                                    "DESTROY *ALL* NEWS!",
                                    "TO CHOOSE",
                                    "FIRST ITEM",
                                    "SAVE NEWS",
                                    "SECOND ITEM",
                                    "CHOOSE EFFECT",
                                    "\x84\x82, \x82\x84",
                                    "TiTLE : [ REVISED",
                                    "TiTLE : [ FIRST ITEM",
                                    "PRESS <ENTER> TO RETURN TO MAiN-MENU",
                                    "THEN TELL ME, COZ i DON`T DO ;-)"};
  std::size_t next = 0;
  for (const auto& presented : frames) {
    if (next < std::size(marks) && textOf(presented.frame).find(marks[next]) != std::string::npos) {
      ++next;
    }
  }
  if (next < std::size(marks)) {
    throw std::runtime_error("the whole session never showed \"" + std::string(marks[next]) + "\"");
  }
}

}  // namespace

Frames recordWholeSession() {
  TempFolder folder;
  folder.write("q!-news.ini", kWholeSessionConfig);
  ScriptedHost host;
  const KeyScript script = wholeSessionKeys();
  for (const auto& [at, key] : script.keys()) host.typeAt(at, key);
  Console console(host);
  Program program(console);
  program.news.root = folder.path();
  try {
    startProgram(program);
  } catch (const ProgramEnd&) {
  } catch (const ScriptExhausted&) {
    throw std::runtime_error("the whole session waited for a key its script does not hold");
  }
  checkEveryScreenShowed(host.frames());
  return host.frames();
}

}  // namespace bulleteer::bench
