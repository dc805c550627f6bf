// The program's entry: the command line, the folder's lock, a terminal host, the console on it,
// and the program run to its end.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "app/startup.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_host.h"
#include "store/folder_lock.h"

int main(int argc, char** argv) {
  // The glyphs, of the terminal and of --help, follow the locale's character set; nothing
  // else of the program depends on the locale, so it is the C one again once they are chosen.
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const bulleteer::CommandLine command = bulleteer::readCommandLine(
      std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0), utf8);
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
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? command.exitCode : 1;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("bulleteer: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  bulleteer::TerminalCheck terminal = bulleteer::detectTerminal();
  std::setlocale(LC_CTYPE, "C");
  if (!terminal.problem.empty()) {
    std::fprintf(stderr, "bulleteer: %s\n", terminal.problem.c_str());
    return 1;
  }
  // Held to the end of the run; taken before the terminal is touched, so a refused copy draws
  // nothing. A folder that cannot be locked is refused too: unlocked, a second copy could run.
  bulleteer::NewsFolderClaim claim = bulleteer::claimNewsFolder(".");
  if (claim.busy) {
    std::fprintf(stderr, "bulleteer: another bulleteer is using %s\n", claim.busy->c_str());
    return 1;
  }
  if (claim.unavailable) {
    std::fprintf(stderr, "bulleteer: cannot lock %s: %s\n", claim.unavailable->c_str(),
                 claim.reason.c_str());
    return 1;
  }
  bulleteer::ProgramEnd end;
  std::string fatal;
  {
    bulleteer::TerminalHost host(std::move(terminal.profile));
    try {
      bulleteer::Console console(host);
      bulleteer::Program program(console);
      program.folderClaim = std::move(claim);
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
