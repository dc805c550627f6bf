#include "workflows/title_box.h"

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

constexpr auto kTop = "┌─["_cp437;
constexpr std::string_view kHeading = "ENTER A TiTLE FOR NEWS!";
constexpr auto kTopEnd = "]─┐"_cp437;
constexpr auto kSide = "│"_cp437;
constexpr auto kBottomLeft = "└"_cp437;
constexpr auto kRule = "─"_cp437;
constexpr auto kBottomRight = "┘"_cp437;
constexpr int kInside = 27;

}  // namespace

void drawTitleBox(Console& console) {
  console.setTextColor(1);
  console.gotoXY(25, 11);
  console.writeText(kTop);
  console.setTextColor(9);
  console.writeText(kHeading);
  console.setTextColor(1);
  console.writeText(kTopEnd);
  for (int y = 12; y <= 14; ++y) {
    console.gotoXY(25, y);
    console.writeText(kSide);
    console.writeText(std::string(kInside, ' '));
    console.writeText(kSide);
  }
  console.gotoXY(25, 15);
  console.writeText(kBottomLeft);
  for (int i = 0; i < kInside; ++i) console.writeText(kRule);
  console.writeText(kBottomRight);
}

}  // namespace bulleteer
