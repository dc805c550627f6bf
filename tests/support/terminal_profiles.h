// Terminal profiles the host's tests share.
#pragma once

#include "platform/terminal_profile.h"

namespace bulleteer::testing {

// A 16-colour xterm that takes palette writes, so that the palette's reset can be seen too.
inline TerminalProfile paletteXterm() {
  TerminalProfile p;
  p.colours = ColourDepth::Palette16;
  p.synchronizedOutput = false;
  p.palette = PaletteControl::Osc4;
  return p;
}

}  // namespace bulleteer::testing
