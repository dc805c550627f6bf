// The floor of key-to-screen time: every byte typed written straight back, in raw mode. 'q'
// ends it.
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios saved, raw;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char c;
  while (read(STDIN_FILENO, &c, 1) == 1 && c != 'q') {
    if (write(STDOUT_FILENO, &c, 1) != 1) break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
