// The floor of start-up for a C++ program: the C++ runtime loaded as a shared library and its
// streams set up, then one byte.
#include <iostream>

int main() {
  std::cout << '.' << std::flush;
}
