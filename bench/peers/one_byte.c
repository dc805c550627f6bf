// The floor of start-up: a C program that writes one byte.
#include <unistd.h>

int main(void) {
  return write(STDOUT_FILENO, ".", 1) == 1 ? 0 : 1;
}
