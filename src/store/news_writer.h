// The writers of the index and the news files. Each says whether its files are in place; on
// failure the old files stay whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "store/news_reader.h"
#include "store/write_result.h"

namespace bulleteer {

// Every writer of the index first finishes an interrupted save, then keeps a damaged index aside
// (see indexRewrite): as a second name of the old file, or where the file system has none a copy
// of its bytes (as far as any read goes) in a file of its mode, at data/q!-news.bak or the first
// free of q!-news.b01-b99; untoldCopy names the copy until the operator has been told. A copy
// that cannot be made, or an index reached through a link or owned by another user, fails the
// save.
WriteResult saveIndex(NewsStore& store, std::int16_t maxBacktrack);
// The table is cleared in memory whether or not the file could be written.
WriteResult clearIndex(NewsStore& store, std::int16_t maxBacktrack);
// nextNumber moves on only when both files are in place; the table in memory stays as it was.
WriteResult storeNewsItem(NewsStore& store, std::int16_t maxBacktrack, std::string_view title,
                          std::uint8_t effect, const CivilDate& today);

// Carries out a save of a news item that a kill or a failed rename interrupted after its commit
// record was made, and removes the staged texts of saves interrupted before. A record, or the
// staged text it names, that another user placed is left alone and never applied: the result
// names it. Called at start with the folder locked, before the index is first read, at every
// pass of the main menu, and by every writer before it computes what it writes.
WriteResult finishInterruptedSave(NewsStore& store);

// What the main menu reads at every pass: the index as the last save made it. An interrupted
// save is finished first; one that cannot be finished now is read from its commit record, so
// that the list edits, and the next save starts from, the index that save made.
[[nodiscard]] IndexCheck loadSavedIndex(NewsStore& store, std::int16_t maxBacktrack,
                                        const std::function<void()>& whileReading = {});

// Creates data/ below root unless it (or a differently cased DATA/) is there already.
WriteResult ensureDataFolder(const std::filesystem::path& root);

}  // namespace bulleteer
