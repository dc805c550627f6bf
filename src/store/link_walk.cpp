/*
 * Resolves a path one part at a time from an open folder descriptor, splicing each link's target
 * into the parts still to walk once its owner has been checked. The walk yields the last folder,
 * still open, and the final name in it. The opener then opens that name relative to the same
 * descriptor, so the path is not resolved a second time.
 */
#include "store/link_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace bulleteer {

namespace fs = std::filesystem;

std::optional<FileHandle> openFolderPath(int at, const char* name, int flags) {
  const int fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  if (fd < 0) return std::nullopt;
  return FileHandle(fd);
}

std::variant<LinkWalk, LinkRefusal> walkLinks(const fs::path& path) {
  std::deque<std::string> parts;
  // Put in front as a block, so a link's target is walked before what followed the link: in a/b/c
  // with b leading to x/y, the parts left become x, y, c.
  const auto prepend = [&parts](const fs::path& p) {
    std::vector<std::string> names;
    for (const fs::path& part : p.relative_path()) names.push_back(part.native());
    parts.insert(parts.begin(), names.begin(), names.end());
  };
  const auto failed = [](int error) { return LinkRefusal{error, false}; };
  std::optional<FileHandle> folder = openFolderPath(AT_FDCWD, path.is_absolute() ? "/" : ".");
  prepend(path);
  int hops = 0;
  std::string name;
  while (folder && !parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      folder = openFolderPath(folder->fd(), "..");
      continue;
    }
    struct stat status {};
    if (::fstatat(folder->fd(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // Only the last part may be missing. A trailing slash leaves an empty part behind it, so a
      // missing "new/" fails with ENOENT.
      if (errno == ENOENT && parts.empty()) {  // the file to create
        name = part;
        break;
      }
      return failed(errno);
    }
    if (S_ISLNK(status.st_mode)) {
      struct stat holder {};
      if (::fstat(folder->fd(), &holder) != 0) return failed(errno);
      if (status.st_uid != ::geteuid() && status.st_uid != holder.st_uid) {
        return LinkRefusal{0, true};
      }
      // Counted over the whole walk, so links that form a loop end in ELOOP at the 41st.
      if (++hops > kMaxLinkHops) return failed(ELOOP);
      std::string target(PATH_MAX, '\0');
      const ssize_t length = ::readlinkat(folder->fd(), part.c_str(), target.data(), target.size());
      if (length < 0) return failed(errno);
      target.resize(static_cast<std::size_t>(length));
      if (target.empty()) return failed(ENOENT);
      // A relative target goes on from the folder that holds the link.
      if (target.front() == '/') folder = openFolderPath(AT_FDCWD, "/");
      prepend(target);
      continue;
    }
    if (parts.empty()) {
      name = part;
      break;
    }
    folder = openFolderPath(folder->fd(), part.c_str(), O_NOFOLLOW);
  }
  if (!folder) return failed(errno);
  // Paths such as "/", "." or "a/.." end on a folder without leaving a name.
  if (name.empty()) return failed(EISDIR);
  return LinkWalk{std::move(*folder), std::move(name)};
}

std::optional<FileHandle> openWalkingLinks(const fs::path& path) {
  std::variant<LinkWalk, LinkRefusal> walk = walkLinks(path);
  const LinkWalk* found = std::get_if<LinkWalk>(&walk);
  if (found == nullptr) return std::nullopt;
  // Not followed: the walk ended on a name that was no link, so a link there now was put in
  // since. O_NONBLOCK keeps a FIFO from hanging the open.
  const int fd = ::openat(found->folder.fd(), found->name.c_str(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  FileHandle file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return file;
}

}  // namespace bulleteer
