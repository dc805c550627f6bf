/*
 * Weighs every candidate move with a size function and writes the winner with its matching writer:
 * horizontal pairs with writeHorizontal, csiSize with appendCsi, cursorPlacementSize with
 * cursorPlacement. Each pair must agree to the byte, or chooseWay compares wrong lengths.
 * moveCursor runs chooseWay, then writeWay, and records the new place in the caller's cursor. No
 * state is kept here between calls, so both steps need the same cursor, cells and origin.
 */
#include "platform/cursor_moves.h"

#include "platform/host.h"

namespace bulleteer {
namespace {

// Right for 0 to 999; a longer number would be counted as three digits and priced short.
std::size_t digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

RowMove horizontal(int from, int to, int row, const RowCells& cells) {
  if (to == from) return {};
  if (to < from) {
    // Backspaces move without erasing.
    const int back = from - to;
    // Three backspaces take 3 bytes against 4 for CSI 3 D; at four columns both take 4, so the
    // sequence loses nothing.
    return {back <= 3 ? static_cast<std::size_t>(back) : csiSize(back), false};
  }
  const std::size_t cursorKey = csiSize(to - from);
  std::size_t again = 0;
  // Rewriting starts with the cell under the cursor and stops before the target, as each glyph
  // steps one column. From column 10 to 13 the cursor key takes 4 bytes, so three one-byte cells
  // win with 3. The loop gives up once rewriting costs as much as the key.
  for (int column = from; column < to && again < cursorKey; ++column) {
    const std::string* bytes = cells.rewrite(column, row);
    if (bytes == nullptr) return {cursorKey, false};
    again += bytes->size();
  }
  return again < cursorKey ? RowMove{again, true} : RowMove{cursorKey, false};
}

void writeHorizontal(std::string& out, int from, int to, int row, RowMove along,
                     const RowCells& cells) {
  if (to == from) return;
  if (to < from) {
    if (from - to <= 3) {
      out.append(static_cast<std::size_t>(from - to), '\b');
    } else {
      appendCsi(out, from - to, 'D');
    }
  } else if (along.rewrite) {
    // The pointer needs no null check: horizontal sets rewrite only after every cell in this range
    // gave its bytes.
    for (int column = from; column < to; ++column) out += *cells.rewrite(column, row);
  } else {
    appendCsi(out, to - from, 'C');
  }
}

bool inFirstColumn(const CursorPlace& place) {
  return place.columnKnown && place.column == 1;
}

}  // namespace

void appendCsi(std::string& out, int n, char final, int defaultValue) {
  out += "\x1b[";
  if (n != defaultValue) out += std::to_string(n);
  out += final;
}

std::size_t csiSize(int n, int defaultValue) {
  // The 3 counts ESC, the bracket and the final byte.
  return 3 + (n != defaultValue ? digits(n) : 0);
}

std::string cursorPlacement(int column, int row) {
  std::string out = "\x1b[";
  // Row 1, column 5 becomes ESC [ ; 5 H: the semicolon stays so that 5 is read as the column.
  if (row != 1) out += std::to_string(row);
  if (column != 1) out += ";" + std::to_string(column);
  out += 'H';
  return out;
}

std::size_t cursorPlacementSize(int column, int row) {
  return 3 + (row != 1 ? digits(row) : 0) + (column != 1 ? 1 + digits(column) : 0);
}

CursorPlace CursorPlace::afterWriting(int column, int row) {
  if (column < kScreenColumns) return at(column + 1, row);
  return {column, row, true, false};
}

CursorWay chooseWay(const CursorPlace& from, int column, int row, const RowCells& cells,
                    bool toColumn, ScreenOrigin origin) {
  // The absolute move is the starting point because it holds even when the cursor's place is
  // unknown.
  CursorWay best{
      CursorWay::Place, cursorPlacementSize(column + origin.columns, row + origin.rows), {}};
  // A tie keeps the way considered earlier.
  auto consider = [&best](CursorWay::Kind kind, std::size_t before, RowMove along) {
    if (before + along.size < best.size) best = {kind, before + along.size, along};
  };
  if (!from.known) return best;
  // A carriage return, a column number and a line feed's column are the terminal's, not the
  // screen's, once the screen stands away from the corner.
  const bool edgesAreScreens = origin.atCorner();
  if (from.row == row) {
    if (from.columnKnown) {
      consider(CursorWay::Along, 0, horizontal(from.column, column, row, cells));
    }
    if (!edgesAreScreens) return best;
    consider(CursorWay::ReturnAlong, 1, horizontal(1, column, row, cells));
    if (toColumn) consider(CursorWay::ToColumn, csiSize(column), {});
    return best;
  }
  const int down = row - from.row;
  if (from.columnKnown) {
    consider(CursorWay::UpDownAlong, csiSize(down > 0 ? down : -down),
             horizontal(from.column, column, row, cells));
  }
  // Line feeds stay inside the screen (never from row 25), so they never scroll. From column
  // 1 a line feed needs no carriage return: it lands in column 1 whether or not the terminal
  // adds one.
  if (edgesAreScreens && down > 0 && down <= 3) {
    // From column 40, row 5 to column 1, row 7 this is one carriage return and two line feeds, 3
    // bytes against 4 for the absolute move.
    consider(CursorWay::LineFeeds, (inFirstColumn(from) ? 0 : 1) + static_cast<std::size_t>(down),
             horizontal(1, column, row, cells));
  }
  return best;
}

void writeWay(std::string& out, const CursorPlace& from, int column, int row, const CursorWay& way,
              const RowCells& cells, ScreenOrigin origin) {
  const int down = row - from.row;
  switch (way.kind) {
    case CursorWay::Place:
      out += cursorPlacement(column + origin.columns, row + origin.rows);
      return;
    case CursorWay::Along:
      writeHorizontal(out, from.column, column, row, way.along, cells);
      return;
    case CursorWay::ReturnAlong:
      out += '\r';
      writeHorizontal(out, 1, column, row, way.along, cells);
      return;
    case CursorWay::ToColumn:
      appendCsi(out, column, 'G');
      return;
    case CursorWay::UpDownAlong:
      appendCsi(out, down > 0 ? down : -down, down > 0 ? 'B' : 'A');
      writeHorizontal(out, from.column, column, row, way.along, cells);
      return;
    case CursorWay::LineFeeds:
      if (!inFirstColumn(from)) out += '\r';
      out.append(static_cast<std::size_t>(down), '\n');
      writeHorizontal(out, 1, column, row, way.along, cells);
      return;
  }
}

void moveCursor(std::string& out, CursorPlace& cursor, int column, int row, const RowCells& cells,
                bool toColumn, ScreenOrigin origin) {
  // After a write to column 80 isAt is false even for that same cell, so a move is still sent.
  if (!cursor.isAt(column, row)) {
    writeWay(out, cursor, column, row, chooseWay(cursor, column, row, cells, toColumn, origin),
             cells, origin);
  }
  cursor = CursorPlace::at(column, row);
}

}  // namespace bulleteer
