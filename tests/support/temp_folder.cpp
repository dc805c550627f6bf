/*
 * Makes a uniquely named folder under the system's temporary directory and deletes it with its
 * contents on destruction; the other methods resolve relative paths against it. Failed creation
 * and failed writes throw, while cleanup ignores its errors.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bulleteer::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bulleteer-test-XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so path_ may be taken from it only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Owner rights come back first: without them on the folder, remove_all could not list or delete
  // what is in it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::filesystem::path& relative, std::string_view bytes) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string TempFolder::read(const std::filesystem::path& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempFolder::exists(const std::filesystem::path& relative) const {
  return std::filesystem::exists(path_ / relative);
}

std::vector<std::string> TempFolder::entries(const std::filesystem::path& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_ / relative)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bulleteer::testing
