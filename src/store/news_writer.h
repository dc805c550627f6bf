// The writers of the index and the news files. Each says whether its files are in place; on
// failure the old files stay whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "store/news_reader.h"
#include "store/write_result.h"

namespace bulleteer {

// Every writer of the index first keeps a damaged index aside (see indexRewritesSame): its bytes
// are copied whole to data/q!-news.bak, or the first free of q!-news.b01-b99, and untoldCopy
// names the copy until the operator has been told. A copy that cannot be made fails the save.
WriteResult saveIndex(NewsStore& store, std::int16_t maxBacktrack);
// The table is cleared in memory whether or not the file could be written.
WriteResult clearIndex(NewsStore& store, std::int16_t maxBacktrack);
// nextNumber moves on only when both files are in place; the table in memory stays as it was.
WriteResult storeNewsItem(NewsStore& store, std::int16_t maxBacktrack, std::string_view title,
                          std::uint8_t effect, const CivilDate& today);

// Carries out a save of a news item that a kill or a failed rename interrupted after its commit
// record was made, and removes the staged text of one interrupted before. Called at start with
// the folder locked, before the index is first read, and by every writer before it writes.
WriteResult finishInterruptedSave(const std::filesystem::path& root);

// Whether a save of what a read of these index bytes gives would write them back the same. A
// file that holds fewer or more slots than maxBacktrack, and is otherwise the same, counts as
// the same: nothing in it is lost that the configuration does not drop.
bool indexRewritesSame(std::string_view bytes, std::int16_t maxBacktrack);

// Creates data/ below root unless it (or a differently cased DATA/) is there already.
WriteResult ensureDataFolder(const std::filesystem::path& root);

}  // namespace bulleteer
