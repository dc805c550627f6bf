#include "store/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>
#include <system_error>
#include <variant>
#include <vector>

#include "store/link_walk.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 16;

// Where a file written at path goes, or why it cannot go anywhere.
struct Place {
  FileHandle folder;
  std::string name;
};

std::variant<Place, WriteResult> placeFor(const fs::path& path) {
  std::variant<LinkWalk, LinkRefusal> walk = walkLinks(path);
  if (const LinkRefusal* refused = std::get_if<LinkRefusal>(&walk)) {
    if (refused->foreignLink) return WriteResult::failed(std::string(kForeignLink));
    return WriteResult::fromErrno(refused->error);
  }
  LinkWalk& found = std::get<LinkWalk>(walk);
  return Place{std::move(found.folder), std::move(found.name)};
}

constexpr std::string_view kNotRegular = "not a regular file";

// Whether the file at name in folder may be replaced: nothing stands there yet (missing is
// true), or a regular file does. Renaming over a device node, a FIFO or a socket would destroy it
// for every other program that uses it; a folder cannot be renamed over. Not followed when it is
// a link: a link there now was put in after the way was followed, and is no regular file either.
std::optional<WriteResult> refusal(int folder, const std::string& name, struct stat& status,
                                   bool& missing) {
  missing = false;
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      missing = true;
      return std::nullopt;
    }
    return WriteResult::fromErrno(errno);
  }
  if (!S_ISREG(status.st_mode)) return WriteResult::failed(std::string(kNotRegular));
  return std::nullopt;
}

// 0 when every byte is written, else the errno of the failed write.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

constexpr std::size_t kTagLength = 8;  // hexadecimal digits of the random part

// The writer's process id if name is one of our temporary names: "." + file name + ".tmp." +
// pid + "." + eight hexadecimal digits.
std::optional<pid_t> temporaryWriter(std::string_view name) {
  constexpr std::string_view kMiddle = ".tmp.";
  const std::size_t middle = name.rfind(kMiddle);
  if (name.empty() || name[0] != '.' || middle == std::string_view::npos || middle < 2) {
    return std::nullopt;
  }
  const std::string_view rest = name.substr(middle + kMiddle.size());
  pid_t pid = 0;
  const auto [next, status] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  const std::string_view tag(next, static_cast<std::size_t>(rest.data() + rest.size() - next));
  if (status != std::errc() || pid <= 0 || tag.size() != kTagLength + 1 || tag[0] != '.' ||
      tag.find_first_not_of("0123456789abcdef", 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return pid;
}

// When process pid started, on the clock of file times; nothing when that cannot be told.
std::optional<std::int64_t> processStartNs(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return std::nullopt;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  // The name in parentheses may hold blanks and parentheses; the fields after its last ')' are
  // the state, then eighteen more, then the start in clock ticks since boot.
  const char* field = read ? std::strrchr(line, ')') : nullptr;
  for (int skip = 0; field != nullptr && skip < 20; ++skip) field = std::strchr(field + 1, ' ');
  if (field == nullptr) return std::nullopt;
  const unsigned long long ticks = std::strtoull(field + 1, nullptr, 10);
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  timespec now{}, sinceBoot{};
  if (ticksPerSecond <= 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
      ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0) {
    return std::nullopt;
  }
  const auto ns = [](const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; };
  const std::int64_t startSinceBoot =
      static_cast<std::int64_t>(ticks) * (1'000'000'000LL / ticksPerSecond);
  return ns(now) - (ns(sinceBoot) - startSinceBoot);
}

// A process that writes a temporary file has started before its last write; one that started
// later only took the number of the writer that is gone. The margin covers the coarse clock
// ticks of the start time.
constexpr std::int64_t kStartMarginNs = 1'000'000'000;

bool writerIsGone(pid_t writer, const struct stat& leftover) {
  if (::kill(writer, 0) != 0 && errno == ESRCH) return true;
  const std::optional<std::int64_t> started = processStartNs(writer);
  const std::int64_t written = leftover.st_mtim.tv_sec * 1'000'000'000LL + leftover.st_mtim.tv_nsec;
  return started && *started > written + kStartMarginNs;
}

// Temporary files of writers that were killed before they could remove them, and the empty
// folders a first run left the same way; this process's own and those of other live writers are
// left alone. Done before a write too, so that on a nearly full disk what a dead writer left
// cannot keep every save failing.
void removeLeftoversAt(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;  // a folder that may not be read: nothing can be found there
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::optional<pid_t> writer = temporaryWriter(entry->d_name);
    struct stat status {};
    if (!writer || ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) || !writerIsGone(*writer, status)) {
      continue;
    }
    // A folder goes only while empty: one that holds anything is no leftover of ours.
    ::unlinkat(folder, entry->d_name, S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0);
  }
  ::closedir(entries);
}

void syncFolderAt(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void syncFolder(const fs::path& folder) {
  if (const std::optional<FileHandle> held = openFolderPath(AT_FDCWD, folder.c_str())) {
    syncFolderAt(held->fd());
  }
}

void removeLeftovers(const fs::path& folder) {
  if (const std::optional<FileHandle> held = openFolderPath(AT_FDCWD, folder.c_str())) {
    removeLeftoversAt(held->fd());
  }
}

std::string temporaryPrefix(std::string_view name) {
  std::string prefix = ".";
  prefix.append(name);
  prefix.append(".tmp.");
  return prefix;
}

std::string temporaryName(std::string_view name) {
  std::random_device random;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%0*x", static_cast<int>(kTagLength),
                static_cast<unsigned>(random()));
  return temporaryPrefix(name) + std::to_string(::getpid()) + "." + tag;
}

StagedFile StagedFile::write(const fs::path& path, std::string_view bytes,
                             std::optional<unsigned> newMode) {
  std::variant<Place, WriteResult> found = placeFor(path);
  if (WriteResult* failed = std::get_if<WriteResult>(&found)) return StagedFile(std::move(*failed));
  Place& place = std::get<Place>(found);
  const int folder = place.folder.fd();

  struct stat old {};
  bool missing = false;
  if (std::optional<WriteResult> refused = refusal(folder, place.name, old, missing)) {
    return StagedFile(std::move(*refused));
  }
  const bool replacing = !missing;
  removeLeftoversAt(folder);

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temporary = temporaryName(place.name);
    fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  newMode ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return StagedFile(WriteResult::fromErrno(errno));
  }
  if (fd < 0) return StagedFile(WriteResult::fromErrno(EEXIST));

  // From here on, a failure removes the temporary file.
  StagedFile staged(std::move(place.folder), std::move(place.name), temporary);
  int error = writeAll(fd, bytes);
  const std::optional<unsigned> mode =
      replacing ? std::optional<unsigned>(old.st_mode & 07777) : newMode;
  if (error == 0 && mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    staged.dropTemporary();
    staged.failure_ = WriteResult::fromErrno(error);
  }
  return staged;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      failure_(std::move(other.failure_)) {
  other.temporary_.clear();
}

void StagedFile::dropTemporary() {
  if (!temporary_.empty()) ::unlinkat(folder_.fd(), temporary_.c_str(), 0);
  temporary_.clear();
}

StagedFile::~StagedFile() {
  dropTemporary();
}

WriteResult StagedFile::commit(FolderSync sync) {
  if (failure_) return *failure_;
  if (temporary_.empty()) return WriteResult::failed("already committed");
  // Checked again: something else may have taken the file's place since it was staged.
  const int folder = folder_.fd();
  struct stat current {};
  bool missing = false;
  std::optional<WriteResult> refused = refusal(folder, name_, current, missing);
  const int error =
      refused || ::renameat(folder, temporary_.c_str(), folder, name_.c_str()) == 0 ? 0 : errno;
  if (refused || error != 0) {
    dropTemporary();
  } else {
    temporary_.clear();
  }
  if (refused) return std::move(*refused);
  if (error != 0) return WriteResult::fromErrno(error);
  if (sync == FolderSync::Now) syncFolderAt(folder);
  removeLeftoversAt(folder);
  return WriteResult::done();
}

WriteResult replaceFile(const fs::path& path, std::string_view bytes) {
  return StagedFile::write(path, bytes).commit();
}

WriteResult checkReplaceable(const fs::path& path) {
  std::variant<Place, WriteResult> found = placeFor(path);
  if (WriteResult* failed = std::get_if<WriteResult>(&found)) return std::move(*failed);
  const Place& place = std::get<Place>(found);
  struct stat status {};
  bool missing = false;
  if (std::optional<WriteResult> refused =
          refusal(place.folder.fd(), place.name, status, missing)) {
    return std::move(*refused);
  }
  return WriteResult::done();
}

namespace {

bool sameFolder(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The place of a file a writer may take as its own, and what stands there, or why not.
struct OwnPlace {
  std::optional<Place> place;
  struct stat status {};
};

std::variant<OwnPlace, WriteResult> ownPlaceFor(const fs::path& path, bool& missing) {
  missing = false;
  std::variant<Place, WriteResult> found = placeFor(path);
  if (WriteResult* failed = std::get_if<WriteResult>(&found)) return std::move(*failed);
  OwnPlace own;
  own.place = std::move(std::get<Place>(found));
  const int folder = own.place->folder.fd();
  if (::fstatat(folder, own.place->name.c_str(), &own.status, AT_SYMLINK_NOFOLLOW) != 0) {
    missing = errno == ENOENT;
    return WriteResult::fromErrno(errno);
  }
  if (!S_ISREG(own.status.st_mode)) return WriteResult::failed(std::string(kNotRegular));
  struct stat holder {};
  if (::fstat(folder, &holder) != 0) return WriteResult::fromErrno(errno);
  if (own.status.st_uid != ::geteuid() && own.status.st_uid != holder.st_uid) {
    return WriteResult::failed(std::string(kForeignFile));
  }
  return own;
}

}  // namespace

OwnFile readOwnFile(const fs::path& path) {
  OwnFile file;
  std::variant<OwnPlace, WriteResult> found = ownPlaceFor(path, file.missing);
  if (WriteResult* failed = std::get_if<WriteResult>(&found)) {
    file.status = std::move(*failed);
    return file;
  }
  const OwnPlace& own = std::get<OwnPlace>(found);
  const int fd = ::openat(own.place->folder.fd(), own.place->name.c_str(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    file.status = WriteResult::fromErrno(errno);
    return file;
  }
  const FileHandle held(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_ino != own.status.st_ino ||
      status.st_dev != own.status.st_dev) {
    file.status = WriteResult::failed(std::string(kNotRegular));  // swapped since it was looked at
    return file;
  }
  file.mode = status.st_mode & 07777;
  file.size = status.st_size;
  file.device = static_cast<std::uint64_t>(status.st_dev);
  file.inode = static_cast<std::uint64_t>(status.st_ino);
  const std::size_t size =
      std::min(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), kReadLimit);
  file.bytes.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = ::read(fd, file.bytes.data() + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      file.status = WriteResult::fromErrno(errno);
      return file;
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  file.bytes.resize(done);
  return file;
}

WriteResult linkAside(const fs::path& from, const fs::path& to) {
  bool missing = false;
  std::variant<OwnPlace, WriteResult> found = ownPlaceFor(from, missing);
  if (WriteResult* failed = std::get_if<WriteResult>(&found)) return std::move(*failed);
  const Place& source = *std::get<OwnPlace>(found).place;
  std::variant<Place, WriteResult> target = placeFor(to);
  if (WriteResult* failed = std::get_if<WriteResult>(&target)) return std::move(*failed);
  const Place& aside = std::get<Place>(target);
  if (::linkat(source.folder.fd(), source.name.c_str(), aside.folder.fd(), aside.name.c_str(), 0) !=
      0) {
    return WriteResult::fromErrno(errno);
  }
  return WriteResult::done();
}

WriteResult moveIntoPlace(const fs::path& from, const fs::path& path) {
  std::variant<Place, WriteResult> found = placeFor(path);
  if (WriteResult* failed = std::get_if<WriteResult>(&found)) return std::move(*failed);
  const Place& place = std::get<Place>(found);
  std::variant<Place, WriteResult> staged = placeFor(from);
  if (WriteResult* failed = std::get_if<WriteResult>(&staged)) return std::move(*failed);
  const Place& source = std::get<Place>(staged);
  struct stat current {};
  bool missing = false;
  if (std::optional<WriteResult> refused =
          refusal(place.folder.fd(), place.name, current, missing)) {
    return std::move(*refused);
  }
  if (!sameFolder(place.folder.fd(), source.folder.fd())) {
    // A link of the operator's leads the file to another folder, maybe another file system.
    const OwnFile bytes = readOwnFile(from);
    if (!bytes.status) return bytes.status;
    return StagedFile::write(path, bytes.bytes).commit(StagedFile::FolderSync::Later);
  }
  // The staged file was made with this tool's modes; the file it replaces keeps its own.
  if (!missing &&
      ::fchmodat(source.folder.fd(), source.name.c_str(), current.st_mode & 07777, 0) != 0) {
    return WriteResult::fromErrno(errno);
  }
  if (::renameat(source.folder.fd(), source.name.c_str(), place.folder.fd(), place.name.c_str()) !=
      0) {
    return WriteResult::fromErrno(errno);
  }
  return WriteResult::done();
}

WriteResult removeEntry(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return WriteResult::fromErrno(errno);
  return WriteResult::done();
}

}  // namespace bulleteer
