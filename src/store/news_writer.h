// The writers of the index and the news files. Each says whether its files are in place; on
// failure the old files stay whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "store/news_reader.h"
#include "store/write_result.h"

namespace bulleteer {

WriteResult saveIndex(const NewsStore& store, std::int16_t maxBacktrack);
// The table is cleared in memory whether or not the file could be written.
WriteResult clearIndex(NewsStore& store, std::int16_t maxBacktrack);
// nextNumber moves on only when both files are in place; the table in memory stays as it was.
WriteResult storeNewsItem(NewsStore& store, std::int16_t maxBacktrack, std::string_view title,
                          std::uint8_t effect, const CivilDate& today);

// Creates data/ below root unless it (or a differently cased DATA/) is there already.
WriteResult ensureDataFolder(const std::filesystem::path& root);

}  // namespace bulleteer
