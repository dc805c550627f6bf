// The thirteen display effects as pure functions of time: given the page, the effect and a frame
// of the 70.086 Hz retrace, the picture the screen and the palette show at that moment. The
// show presents one picture per retrace; tests and benchmarks take any frame they like.
#pragma once

#include <array>
#include <cstdint>

#include "console/text_screen.h"
#include "platform/host.h"

namespace bulleteer {

struct ShowPicture {
  ScreenTemplate video{};       // what the text screen holds at that moment
  std::array<Rgb6, 256> dac{};  // the palette at that moment
  friend bool operator==(const ShowPicture&, const ShowPicture&) = default;
};

// The effect an item's stored number plays: 0 or above 13 plays as 1, NO EFFECT.
int playedEffect(int effect);

// Frames of the 70.086 Hz retrace that effect e takes to bring the page in / take it away, at
// this SpeedUnit: one for NO EFFECT, between one and three seconds for every other (those with
// only so many pictures to show, the rolls, the doors and the fade, no longer than that many
// pictures at one per two retraces). SpeedUnit counts as 10 below 10 and as 25 above 25, the
// range the calibration gives.
int effectInFrames(int effect, std::int32_t speedUnit);
int effectOutFrames(int effect, std::int32_t speedUnit);

// The picture at frame f (0 .. frames; outside that, the nearer end): frame 0 is a black screen
// (in) or the page at rest (out); the last frame of `in` is the page at rest with the standard
// palette, the last of `out` a black screen. Pure: the same arguments give the same picture.
// The going takes the page away as the effect's name says (the rows from the top for FADiNG
// FROM TOP TO BOTTOM, black doors closing over it for CLOSiNG DOOR); the typing machine's going
// erases what it typed, the fade's goes down to black. Whatever moves over the page is drawn as
// blanks on a colour and half blocks, never as glyphs that a font may draw past their cell.
ShowPicture effectIn(int effect, const ScreenTemplate& page, int frame, std::int32_t speedUnit);
ShowPicture effectOut(int effect, const ScreenTemplate& page, int frame, std::int32_t speedUnit);

// The screen between two items: every cell a blank on black, the standard palette.
ShowPicture blackPicture();

}  // namespace bulleteer
