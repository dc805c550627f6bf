/*
 * Builds a news folder in stages that each end in a refusal line or lead to the next: create or
 * accept the folder, look for a configuration, write the default one under a temporary name, then
 * link it to its real name. Errors travel through errno, so each one is saved before a cleanup
 * call can overwrite it.
 */
#include "app/news_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "app/command_line.h"
#include "app/default_config.h"
#include "store/atomic_file.h"
#include "store/dos_names.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfigName = "q!-news.ini";

MadeFolder refused(const fs::path& folder, std::string_view why) {
  return {false, "bulleteer: cannot make " + shownArgument(folder.native()) +
                     " a news folder: " + std::string(why) + "\n"};
}

// Writes bytes to a fresh file in full and makes them durable; false with errno set on failure.
bool writeFresh(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write may take only part of the bytes: if 600 of 1000 are taken, the next pass starts at
  // offset 600. An interrupted call is repeated without advancing.
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  // fsync runs only after a full write, so the errno of a failed write is still there to save.
  const bool whole = done == bytes.size() && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return whole;
}

}  // namespace

MadeFolder makeNewsFolder(const fs::path& folder) {
  // An existing name passes here, whatever it is; the stat below follows symbolic links, so a link
  // to a directory is accepted and a plain file is refused.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    return refused(folder, std::strerror(errno));
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return refused(folder, std::strerror(errno));
  if (!S_ISDIR(status.st_mode)) return refused(folder, std::strerror(ENOTDIR));
  struct stat entry {};
  // lstat does not follow links, so even a dangling link of this name counts as a configuration.
  if (::lstat(findEntry(folder, kConfigName).c_str(), &entry) == 0) {
    return refused(folder, "it already holds a q!-news.ini");
  }
  // Whole or not at all: written aside, then linked in, which never replaces a configuration
  // that appeared meanwhile.
  const fs::path staged = folder / temporaryName(kConfigName);
  if (!writeFresh(staged, kDefaultConfig)) {
    const int error = errno;
    ::unlink(staged.c_str());
    return refused(folder, std::strerror(error));
  }
  // link fails with EEXIST where rename would replace the file. Removing the temporary name
  // afterwards leaves the linked file's contents intact.
  const int linked = ::link(staged.c_str(), (folder / kConfigName).c_str()) == 0 ? 0 : errno;
  ::unlink(staged.c_str());
  if (linked == EEXIST) return refused(folder, "it already holds a q!-news.ini");
  if (linked != 0) return refused(folder, std::strerror(linked));
  syncFolder(folder);
  return {true, "bulleteer: " + shownArgument(folder.native()) +
                    " is a news folder now; start bulleteer there, or with -C\n"};
}

}  // namespace bulleteer
