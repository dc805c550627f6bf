// An ncurses program as one is usually started: the locale, the terminal set up, one character
// drawn. Its first byte is where ncurses first writes to the terminal.
#include <curses.h>
#include <locale.h>

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  addch('.');
  refresh();
  endwin();
  return 0;
}
