// Crash-safe replacement of a file: the new content is written whole to a temporary file in the
// same folder and made durable, then renamed over the old file, and the folder made durable too.
// A crash, a kill or a full disk at any moment leaves the old file or the new one, never a mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/text_file.h"
#include "store/write_result.h"

namespace bulleteer {

// New content for a file, written in full beside it but not yet in its place. commit() puts it
// there; a StagedFile that is dropped uncommitted removes its temporary file. Staging every file
// of one save before committing any lets a failed write leave all of them as they were.
class StagedFile {
 public:
  // Where path is a symbolic link the content goes to the file it leads to, and the link stays;
  // the temporary file lies beside that file. A link on the way (of the file or of a folder) is
  // followed only when it belongs to the user writing or to the owner of the folder that holds
  // it, as the kernel follows links in sticky folders; any other fails the write with "a link of
  // another user" and nothing is written. Only a regular file is replaced: anything else
  // there (a device node, a FIFO, a socket, a folder) fails the write with "not a regular file"
  // and is left as it is. The replaced file's permission bits are kept; a new file gets 0666
  // less the umask. When the temporary file cannot be written in full, nothing is staged and
  // status() says why.
  // A new file is created with newMode where it is given (before the first byte is written it
  // is open to its owner only), else with 0666 less the umask.
  static StagedFile write(const std::filesystem::path& path, std::string_view bytes,
                          std::optional<unsigned> newMode = std::nullopt);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // Whether the new content waits in its temporary file, and if not, why.
  WriteResult status() const { return failure_ ? *failure_ : WriteResult::done(); }

  // Renames the new content over the old file, unless something other than a regular file has
  // taken its place meanwhile. On failure the old file is untouched and the temporary file gone.
  // Afterwards, as before the write, removes the temporary files that dead writers left in the
  // folder. Only once: a second commit fails. With FolderSync::Later the rename is not yet
  // made durable: the caller syncs the folder once after the renames that must be.
  enum class FolderSync : bool { Now, Later };
  WriteResult commit(FolderSync sync = FolderSync::Now);

 private:
  StagedFile(FileHandle folder, std::string name, std::string temporary)
      : folder_(std::move(folder)), name_(std::move(name)), temporary_(std::move(temporary)) {}
  explicit StagedFile(WriteResult failure) : failure_(std::move(failure)) {}
  void dropTemporary();

  FileHandle folder_{-1};  // the folder of the file, held so the way to it cannot change
  std::string name_;
  std::string temporary_;  // in folder_; empty once committed or given up
  std::optional<WriteResult> failure_;
};

// Stages and commits in one step.
WriteResult replaceFile(const std::filesystem::path& path, std::string_view bytes);

// Whether a write at path could put a file there now: the way to it passes the link rule above
// and nothing but a regular file stands there. Checked before a save replaces anything, so that
// the save fails while it can still leave every file as it was.
WriteResult checkReplaceable(const std::filesystem::path& path);

// Puts the file at from (a file this tool staged) in place of the file at path, as a write at
// path would: by renaming it when both lie in the same folder, else by writing its bytes there
// (from then stays). The folder is not synced: the caller does that once.
WriteResult moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& path);

// A file that a writer reads in order to write (an index to keep aside, a commit record, a staged
// text, an earlier copy): reached only through links that pass the link rule, a regular file,
// and owned by the user running the tool or by the owner of the folder that holds it, as the
// kernel's rule for sticky folders has it. Its bytes are read no further than kReadLimit.
struct OwnFile {
  WriteResult status = WriteResult::done();  // why it may not be taken
  bool missing = false;                      // nothing is there (status says so too)
  std::string bytes;
  unsigned mode = 0;  // permission bits
  std::int64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
OwnFile readOwnFile(const std::filesystem::path& path);
// The reason given for a file that another user placed.
inline constexpr std::string_view kForeignFile = "a file of another user";

// Gives the file at from (checked as readOwnFile checks it) the further name to, in the same
// file system: a copy of any size that costs no time and no space. Fails where the file system
// has no such links or to lies elsewhere; to is never replaced.
WriteResult linkAside(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the entry at path; one that is already gone counts as removed.
WriteResult removeEntry(const std::filesystem::path& path);

// Makes a folder's entries durable: what was created, renamed or removed in it survives a crash.
void syncFolder(const std::filesystem::path& folder);

// The prefix of the temporary names for a file called name: "." + name + ".tmp.", followed by
// the writing process's id, a dot and eight hexadecimal digits.
std::string temporaryPrefix(std::string_view name);
// A fresh temporary name for name, of this process.
std::string temporaryName(std::string_view name);

// Removes from folder the temporary files, and the empty temporary folders, of writers that are
// gone.
void removeLeftovers(const std::filesystem::path& folder);

}  // namespace bulleteer
