/*
 * Gives a test its own folder under the system's temporary directory, with helpers that write,
 * read and list files below it by relative path. The destructor first restores the owner's
 * permissions and then deletes the tree, ignoring errors, since it must not throw. An absolute
 * path given to a helper would replace the folder's own path, so paths must be relative.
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
  // mkdtemp creates the folder and replaces the X's in place, so the path is taken from pattern
  // only after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

namespace {

// Folders a test left closed (mode 0333, 000) are opened again, from the top down, so that a
// user other than root can list and empty them too. Links are not followed.
void openUp(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // Kept apart from the other error code: a failed permission change or status query must not end
  // the loop, but a failed listing must.
  std::error_code listing;
  for (std::filesystem::directory_iterator it(folder, listing), end; !listing && it != end;
       it.increment(listing)) {
    if (it->symlink_status(ignored).type() == std::filesystem::file_type::directory) {
      openUp(it->path());
    }
  }
}

}  // namespace

TempFolder::~TempFolder() {
  std::error_code ignored;
  openUp(path_);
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
  // Directory iteration has no set order, so sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bulleteer::testing
