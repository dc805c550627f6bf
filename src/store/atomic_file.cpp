#include "store/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;  // as the kernel allows
constexpr int kNameAttempts = 16;

// The file a chain of symbolic links leads to; a missing file is the one to create. Nothing for
// a loop of links.
std::optional<fs::path> followLinks(fs::path path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path link = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return std::nullopt;
}

constexpr std::string_view kNotRegular = "not a regular file";

// Whether the file at target may be replaced: nothing stands there yet (missing is true), or a
// regular file does. Renaming over a device node, a FIFO or a socket would destroy it for every
// other program that uses it; a folder cannot be renamed over. Not followed when it is a link:
// a link there now was put in after the chain was followed, and is no regular file either.
std::optional<WriteResult> refusal(const fs::path& target, struct stat& status, bool& missing) {
  missing = false;
  if (::lstat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) {
      missing = true;
      return std::nullopt;
    }
    return WriteResult::fromErrno(errno);
  }
  if (!S_ISREG(status.st_mode)) return WriteResult::failed(std::string(kNotRegular));
  return std::nullopt;
}

fs::path folderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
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

// Temporary files of writers that were killed before they could remove them, this process's
// own staged files and those of other live writers left alone. Done before a write too, so that
// on a nearly full disk what a dead writer left cannot keep every save failing.
void removeLeftovers(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::optional<pid_t> writer = temporaryWriter(it->path().filename().native());
    struct stat status {};
    if (!writer || ::lstat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      continue;
    }
    if (writerIsGone(*writer, status)) ::unlink(it->path().c_str());
  }
}

}  // namespace

void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string temporaryPrefix(std::string_view name) {
  std::string prefix = ".";
  prefix.append(name);
  prefix.append(".tmp.");
  return prefix;
}

StagedFile StagedFile::write(const fs::path& path, std::string_view bytes) {
  const std::optional<fs::path> target = followLinks(path);
  if (!target) return StagedFile(WriteResult::fromErrno(ELOOP));
  if (!target->has_filename()) return StagedFile(WriteResult::fromErrno(EISDIR));
  const fs::path folder = folderOf(*target);

  struct stat old {};
  bool missing = false;
  if (std::optional<WriteResult> refused = refusal(*target, old, missing)) {
    return StagedFile(std::move(*refused));
  }
  const bool replacing = !missing;
  removeLeftovers(folder);

  std::random_device random;
  const std::string prefix =
      temporaryPrefix(target->filename().native()) + std::to_string(::getpid()) + ".";
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%0*x", static_cast<int>(kTagLength),
                  static_cast<unsigned>(random()));
    temporary = folder / (prefix + tag);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return StagedFile(WriteResult::fromErrno(errno));
  }
  if (fd < 0) return StagedFile(WriteResult::fromErrno(EEXIST));

  StagedFile staged(*target, temporary);  // from here on, a failure removes the temporary file
  int error = writeAll(fd, bytes);
  if (error == 0 && replacing && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(staged.temporary_.c_str());
    staged.temporary_.clear();
    staged.failure_ = WriteResult::fromErrno(error);
  }
  return staged;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      failure_(std::move(other.failure_)) {
  other.temporary_.clear();
}

StagedFile::~StagedFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

WriteResult StagedFile::commit() {
  if (failure_) return *failure_;
  if (temporary_.empty()) return WriteResult::failed("already committed");
  // Checked again: something else may have taken the file's place since it was staged.
  struct stat current {};
  bool missing = false;
  std::optional<WriteResult> refused = refusal(target_, current, missing);
  const int error = refused || ::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno;
  if (refused || error != 0) ::unlink(temporary_.c_str());
  temporary_.clear();
  if (refused) return std::move(*refused);
  if (error != 0) return WriteResult::fromErrno(error);
  const fs::path folder = folderOf(target_);
  syncFolder(folder);
  removeLeftovers(folder);
  return WriteResult::done();
}

WriteResult replaceFile(const fs::path& path, std::string_view bytes) {
  return StagedFile::write(path, bytes).commit();
}

}  // namespace bulleteer
