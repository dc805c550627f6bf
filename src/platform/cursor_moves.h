// Cursor moves on the 80 x 25 screen: the shortest of the ways that are sound from where the
// cursor stands. The ways are weighed by their sizes alone and only the chosen one is written
// out, since the order of runs weighs many ways for each one it takes. Pure: bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bulleteer {

// CSI n final, n left out where it is the default; and its size without writing it.
void appendCsi(std::string& out, int n, char final, int defaultValue = 1);
std::size_t csiSize(int n, int defaultValue = 1);
// The absolute move (CUP), and its size.
std::string cursorPlacement(int column, int row);
std::size_t cursorPlacementSize(int column, int row);

// Where the 80x25 screen's top-left cell stands on the terminal: columns and rows before it.
// Away from the corner only the moves that do not depend on the terminal's edges are sound.
struct ScreenOrigin {
  int columns = 0;
  int rows = 0;
  bool atCorner() const { return columns == 0 && rows == 0; }
  friend bool operator==(const ScreenOrigin&, const ScreenOrigin&) = default;
};

// Where the terminal's cursor stands, as far as it is known.
struct CursorPlace {
  int column = 1;
  int row = 1;
  bool known = false;
  bool columnKnown = false;  // the row is known but not the column after a write to column 80

  static CursorPlace at(int column, int row) { return {column, row, true, true}; }
  // After a glyph is written into the cell: the next one, except after column 80, where the
  // terminal's width decides.
  static CursorPlace afterWriting(int column, int row);
  bool isAt(int toColumn, int toRow) const {
    return known && columnKnown && column == toColumn && row == toRow;
  }
};

// The cells a move along a row may write again instead of stepping over them.
class RowCells {
 public:
  // The bytes that write the cell again exactly as the terminal shows it, with the colours
  // and character set the terminal is in; null where they would change it.
  virtual const std::string* rewrite(int column, int row) const = 0;

 protected:
  ~RowCells() = default;
};

// A move along a row: rewriting the cells between, or a cursor key.
struct RowMove {
  std::size_t size = 0;
  bool rewrite = false;
};

struct CursorWay {
  enum Kind : std::uint8_t { Place, Along, ReturnAlong, ToColumn, UpDownAlong, LineFeeds };
  Kind kind = Place;
  std::size_t size = 0;
  RowMove along;  // the part along the row, where there is one
};

// The shortest way from `from` to the cell, positions being the screen's; toColumn: the terminal
// takes CHA (CSI n G).
CursorWay chooseWay(const CursorPlace& from, int column, int row, const RowCells& cells,
                    bool toColumn, ScreenOrigin origin = {});
// Writes the way chooseWay gave for the same cursor, cells and origin.
void writeWay(std::string& out, const CursorPlace& from, int column, int row, const CursorWay& way,
              const RowCells& cells, ScreenOrigin origin = {});

// Moves the cursor to the cell by the shortest way, if it is not there already.
void moveCursor(std::string& out, CursorPlace& cursor, int column, int row, const RowCells& cells,
                bool toColumn, ScreenOrigin origin = {});

}  // namespace bulleteer
