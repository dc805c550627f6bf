// The font substitutions: each configured pair rewrites characters of the item's text.
#pragma once

#include <string>

#include "store/config.h"
#include "store/news_reader.h"

namespace bulleteer {

// The menu entry for pair `number` (1-3): its label and the first five characters of each text.
std::string fontSubstitutionEntry(int number, const FontSubstitution& pair);

// Every character of every line is compared with all 30 positions of the from buffer in turn,
// each match taking the to buffer's character at that position, so replacements chain in the
// order of the from text. A position whose to byte is 0 changes nothing: a to text shorter than
// its from text must not put NUL bytes into the news file.
void applyFontSubstitution(const FontSubstitution& pair, NewsText& text);

}  // namespace bulleteer
