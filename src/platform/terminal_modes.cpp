#include "platform/terminal_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/terminal_host.h"

namespace bulleteer {

termios rawModeOf(termios t) {
  // Ctrl-C arrives as the byte 3, for the host to take as the break.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // read() never blocks: every wait is a poll, so the clock and the signals stay in charge.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

termios modesOf(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    throw TerminalUnusable(std::string("the terminal's modes cannot be read (") +
                           std::strerror(errno) + ")");
  }
  return t;
}

std::int64_t monotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1'000;
}

WakePipe::WakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw TerminalUnusable(std::string("no pipe for the signals (") + std::strerror(errno) + ")");
  }
  read_ = fds[0];
  write_ = fds[1];
}

WakePipe::~WakePipe() {
  close(read_);
  close(write_);
}

void WakePipe::drain() const {
  std::array<char, 64> bytes{};
  while (::read(read_, bytes.data(), bytes.size()) > 0) {
  }
}

}  // namespace bulleteer
