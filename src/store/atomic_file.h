// Crash-safe replacement of a file: the new content is written whole to a temporary file in the
// same folder and made durable, then renamed over the old file, and the folder made durable too.
// A crash, a kill or a full disk at any moment leaves the old file or the new one, never a mix.
#pragma once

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
  static StagedFile write(const std::filesystem::path& path, std::string_view bytes);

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
  // folder. Only once: a second commit fails.
  WriteResult commit();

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
