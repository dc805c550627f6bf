/*
 * Plays a fixed table of fourteen text lines onto a cleared console, from the top row down, and
 * then holds the page until Enter is read. Each table entry carries its row, colour, text and
 * animation, and drawLine turns it into one call that returns once that line has finished moving.
 * The typed lines all draw their pauses from one generator, so the table's order fixes the rhythm
 * as well as the picture.
 */
#include "presentation/about_screen.h"

#include <array>
#include <string_view>

#include "common/text.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "presentation/pseudo_random.h"
#include "presentation/text_animations.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

constexpr std::string_view kBanner = "·∙«< QUAX!-BULLETEER V0.2ß >»∙·"_cp437;
constexpr std::string_view kCredits1 = "CODE: MURVO";
constexpr std::string_view kCredits2 = "iDEA: TANDRiL ";
constexpr std::string_view kSeparator =
    "·-──-──-─--· ·-─-────-──-─--· ·-─-──-─────-──-─--· ·-─-──-────-──-─--· ·-────"_cp437;
constexpr std::string_view kGreetingHeading = "GREETiNGS T0 THESE PEOPLE...";
constexpr std::string_view kNames1 =
    "BRUMVOK φ TiLPEKS φ ZAWOBBLE φ QUiNDARO φ MOXELFiN φ PRUZZ"_cp437;
constexpr std::string_view kNames2 =
    " SNORVAKS φ OKRiNDEL φ FENWAZZO φ GLUMPETTA φ HAXiBOLTZ"_cp437;
constexpr std::string_view kNames3 =
    "DRiZZLOT φ VAMPERUK φ YOXTRiLL φ KWABBENZ φ MiRGOLAS φ TREBLONK"_cp437;
constexpr std::string_view kBlockRun = "           ";
constexpr std::string_view kGroupLine = "THE WHOLE QUAX!-CREW !";
constexpr std::string_view kCrew1 = " MUSiC : GRiMBOLT φ ZEPPAKS φ UVVOTH   "_cp437;
constexpr std::string_view kCrew2 = "SUPPORT : NORBLEX φ SKWiNTAR φ FLOBBERiK"_cp437;
constexpr std::string_view kPrompt = "PRESS <ENTER> TO RETURN TO MAiN-MENU";

// The page's layout rests on these lengths: each line is centred by it.
static_assert(kBanner.size() == 31 && kSeparator.size() == 77);
// Sizes count code page 437 bytes, one per screen column: kNames1 is 58 although each φ takes more
// than one byte in UTF-8.
static_assert(kCredits1.size() == 11 && kCredits2.size() == 14);
static_assert(kNames1.size() == 58 && kNames2.size() == 55 && kNames3.size() == 63);
// Typing blanks shows only the white block travelling along the row, one step per blank, so this
// length sets how far it goes.
static_assert(kBlockRun.size() == 11);
static_assert(kCrew1.size() == 39 && kCrew2.size() == 40);

enum class Animation {
  SlideFromColumn1,
  SlideFromRight,
  OpenFromCentre,
  CloseFromEdges,
  TypeLeftToRight,
  TypeRightToLeft,
};

struct PageLine {
  int row;
  Animation animation;
  int colour;
  std::string_view text;
};

// 128 sets blinking and 8 is the colour: 128 + 8 = 136.
constexpr int kBlinkingDarkGrey = 136;

// Both separators come to rest in columns 2 to 78, though row 7 opens in 38 steps and row 23
// slides in 78.
constexpr std::array<PageLine, 14> kPage = {{
    {1, Animation::SlideFromColumn1, 11, kBanner},
    {3, Animation::SlideFromRight, 3, kCredits1},
    {5, Animation::SlideFromColumn1, 11, kCredits2},
    {7, Animation::OpenFromCentre, 1, kSeparator},
    {9, Animation::CloseFromEdges, 10, kGreetingHeading},
    {12, Animation::TypeLeftToRight, 2, kNames1},
    {13, Animation::TypeRightToLeft, 2, kNames2},
    {14, Animation::TypeLeftToRight, 2, kNames3},
    {15, Animation::TypeRightToLeft, 9, kBlockRun},
    {17, Animation::TypeLeftToRight, 13, kGroupLine},
    {19, Animation::TypeRightToLeft, 5, kCrew1},
    {21, Animation::TypeLeftToRight, 5, kCrew2},
    {23, Animation::SlideFromRight, 1, kSeparator},
    {25, Animation::TypeLeftToRight, kBlinkingDarkGrey, kPrompt},
}};

void drawLine(Console& console, PseudoRandom& random, const PageLine& line) {
  const std::uint16_t pace = low16(console.speedUnit);
  switch (line.animation) {
    case Animation::SlideFromColumn1:
    case Animation::SlideFromRight:
      // Slides and splits draw in the current colour, so it is set first; typing takes the colour
      // as an argument because it alternates with the white block.
      console.setTextColor(line.colour);
      slideInText(console, 1, line.row, pace, line.animation == Animation::SlideFromRight,
                  line.text);
      break;
    case Animation::OpenFromCentre:
    case Animation::CloseFromEdges:
      console.setTextColor(line.colour);
      splitText(console, line.row, line.animation == Animation::OpenFromCentre ? 0 : 1, pace,
                line.text);
      break;
    case Animation::TypeLeftToRight:
    case Animation::TypeRightToLeft:
      typeText(console, random, line.row, line.colour,
               line.animation == Animation::TypeLeftToRight ? 0 : 1, line.text);
      break;
  }
}

}  // namespace

void showAbout(Console& console, std::uint8_t& lastKey) {
  console.cursorOff();
  console.setTextColor(7);
  console.clearScreen();
  console.parkCursor();
  // A fresh generator for each showing: the page types with the same rhythm every time.
  PseudoRandom random;
  // Each typed character takes one number from the generator, so a longer or shorter text shifts
  // the pauses of every typed line after it.
  for (const PageLine& line : kPage) drawLine(console, random, line);
  do {
    lastKey = console.readKey();
  } while (lastKey != keys::kEnter);
}

}  // namespace bulleteer
