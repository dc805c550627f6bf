// The program's entry: the command line, the folder's lock, a terminal host, the console on it,
// and the program run to its end.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "app/news_folder.h"
#include "app/serve_command.h"
#include "app/show_command.h"
#include "app/show_options.h"
#include "app/startup.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_host.h"
#include "store/folder_lock.h"

int main(int argc, char** argv) {
  // The glyphs of --help, like those of the terminal, follow the locale's character set.
  const bulleteer::CommandLine command =
      bulleteer::readCommandLine(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0),
                                 bulleteer::environmentLocaleIsUtf8());
  if (command.action == bulleteer::CommandLine::Action::Refuse) {
    std::fputs(command.text.c_str(), stderr);
    return command.exitCode;
  }
  // As if started there: before anything else looks at the current folder.
  if (const std::string problem = bulleteer::enterFolders(command.folders); !problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return bulleteer::kFolderExit;
  }
  if (command.action == bulleteer::CommandLine::Action::Print) {
    std::fputs(command.text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::perror("bulleteer: cannot write the text");
      return 1;
    }
    return command.exitCode;
  }
  if (command.action == bulleteer::CommandLine::Action::Init) {
    const bulleteer::MadeFolder made = bulleteer::makeNewsFolder(command.initFolder);
    std::fputs(made.line.c_str(), made.made ? stdout : stderr);
    return made.made ? 0 : 1;
  }
  // Neither needs a terminal nor the lock: both only read.
  if (command.action == bulleteer::CommandLine::Action::Serve) {
    return bulleteer::runServe(command.serve);
  }
  if (command.action == bulleteer::CommandLine::Action::Feed) return bulleteer::runFeed();
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("bulleteer: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  // The glyphs follow the locale's character set.
  bulleteer::TerminalCheck terminal = bulleteer::detectTerminal();
  if (!terminal.problem.empty()) {
    std::fprintf(stderr, "bulleteer: %s\n", terminal.problem.c_str());
    return 1;
  }
  const bool show = command.action == bulleteer::CommandLine::Action::Show;
  // The show only reads, so it runs beside the tool; its configuration is read first, so one it
  // cannot play by draws nothing.
  bulleteer::Config config;
  if (show) {
    const std::string problem = bulleteer::readShowConfig(".", config);
    if (!problem.empty()) {
      std::fputs(problem.c_str(), stderr);
      return 1;
    }
  }
  // Held to the end of the run; taken before the terminal is touched, so a refused copy draws
  // nothing. A folder that cannot be locked is refused too: unlocked, a second copy could run.
  std::optional<bulleteer::NewsFolderClaim> claim;
  if (!show) claim = bulleteer::claimNewsFolder(".");
  if (claim && claim->busy) {
    std::fprintf(stderr, "bulleteer: another bulleteer is using %s\n", claim->busy->c_str());
    return 1;
  }
  if (claim && claim->unavailable) {
    std::fprintf(stderr, "bulleteer: cannot lock %s: %s\n", claim->unavailable->c_str(),
                 claim->reason.c_str());
    return 1;
  }
  bulleteer::ProgramEnd end;
  std::string fatal;
  try {
    bulleteer::TerminalHost host(std::move(terminal.profile));
    try {
      bulleteer::Console console(host);
      if (show) bulleteer::startShow(console, ".", config, command.show);
      bulleteer::Program program(console);
      program.folderClaim = std::move(*claim);
      bulleteer::startProgram(program);
    } catch (const bulleteer::ProgramEnd& e) {
      end = e;
    } catch (const std::exception& e) {
      fatal = e.what();
      end.exitCode = 70;
    }
  } catch (const bulleteer::TerminalUnusable& e) {
    // Left as it was found; nothing was drawn.
    std::fprintf(stderr, "bulleteer: %s\n", e.what());
    return 1;
  }  // the host hands the terminal back at the end of the outer try, on every way out
  if (!fatal.empty()) std::fprintf(stderr, "bulleteer: %s\n", fatal.c_str());
  if (!end.note.empty()) std::fputs(end.note.c_str(), stderr);
  if (end.signal != 0) {
    std::signal(end.signal, SIG_DFL);
    std::raise(end.signal);
  }
  return end.exitCode;
}
