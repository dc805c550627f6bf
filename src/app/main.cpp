// The program's entry: the command line, the folder's lock, a terminal host, the console on it,
// and the program run to its end.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "app/show_command.h"
#include "app/show_options.h"
#include "app/startup.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_host.h"
#include "store/folder_lock.h"

int main(int argc, char** argv) {
  const std::span<const char* const> args(argv + 1, argc > 0 ? argc - 1 : 0);
  const bulleteer::CommandLine command = bulleteer::readCommandLine(args);
  switch (command.action) {
    case bulleteer::CommandLine::Action::Print:
      std::fputs(command.text.c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? command.exitCode : 1;
    case bulleteer::CommandLine::Action::Refuse:
      std::fputs(command.text.c_str(), stderr);
      return command.exitCode;
    case bulleteer::CommandLine::Action::Run:
    case bulleteer::CommandLine::Action::Show:
      break;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("bulleteer: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  // The glyphs follow the locale's character set; nothing else of the program depends on the
  // locale, so it is the C one again once the terminal's glyphs are chosen.
  std::setlocale(LC_CTYPE, "");
  bulleteer::TerminalCheck terminal = bulleteer::detectTerminal();
  std::setlocale(LC_CTYPE, "C");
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
  // Held to the end of main; taken before the terminal is touched, so a refused copy draws
  // nothing.
  std::optional<bulleteer::NewsFolderClaim> claim;
  if (!show) claim = bulleteer::claimNewsFolder(".");
  if (claim && claim->busy) {
    std::fprintf(stderr, "bulleteer: another bulleteer is using %s\n", claim->busy->c_str());
    return 1;
  }
  bulleteer::ProgramEnd end;
  std::string fatal;
  {
    bulleteer::TerminalHost host(std::move(terminal.profile));
    try {
      bulleteer::Console console(host);
      if (show) {
        bulleteer::startShow(console, ".", config,
                             bulleteer::readShowArguments(args.subspan(1)).options);
      }
      bulleteer::Program program(console);
      bulleteer::startProgram(program);
    } catch (const bulleteer::ProgramEnd& e) {
      end = e;
    } catch (const std::exception& e) {
      fatal = e.what();
      end.exitCode = 70;
    }
  }  // the host hands the terminal back here, on every way out
  if (!fatal.empty()) std::fprintf(stderr, "bulleteer: %s\n", fatal.c_str());
  if (end.signal != 0) {
    std::signal(end.signal, SIG_DFL);
    std::raise(end.signal);
  }
  return end.exitCode;
}
