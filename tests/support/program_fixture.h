// A whole program on a scripted host in a fresh folder, for workflow and start-up tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/keys.h"
#include "platform/scripted_host.h"
#include "program.h"
#include "support/key_strings.h"
#include "support/temp_folder.h"

namespace bulleteer::testing {

// Runs a part of a program that ends it, and gives the exit code; one that returns fails.
template <typename Run>
int exitCodeOf(Run&& run) {
  try {
    run();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

struct ProgramFixture : ::testing::Test {
  TempFolder folder;
  ScriptedHost host;
  Console console{host};
  Program program{console};

  ProgramFixture() {
    program.news.root = folder.path();
    program.config.maxBacktrack = 15;
    console.speedUnit = 10;
  }

  // Runs a part of the program that ends it, and gives the exit code.
  template <typename Run>
  int runToEnd(Run&& run) {
    return exitCodeOf([&] { run(program); });
  }
};

// The index file that a clear with this many slots writes.
std::string clearedIndex(int slots, int nextNumber = 1);

}  // namespace bulleteer::testing
