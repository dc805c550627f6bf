// A fresh folder per test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bulleteer::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to a file below the folder, creating its parent folders.
  void write(const std::filesystem::path& relative, std::string_view bytes) const;
  // The whole file as bytes; empty when it cannot be read.
  std::string read(const std::filesystem::path& relative) const;
  bool exists(const std::filesystem::path& relative) const;
  // The names in a folder below this one (this one itself by default), sorted.
  std::vector<std::string> entries(const std::filesystem::path& relative = {}) const;

 private:
  std::filesystem::path path_;
};

}  // namespace bulleteer::testing
