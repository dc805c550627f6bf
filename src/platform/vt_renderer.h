// Frames into terminal bytes. Pure: it keeps what it believes the terminal shows and sends only
// what differs, but performs no I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/terminal_profile.h"

namespace bulleteer {

class VtRenderer {
 public:
  explicit VtRenderer(TerminalProfile profile);

  // Bytes that bring the terminal from what it shows to the frame; nothing at all when it shows
  // it already. blinkVisible is the phase of the VGA's attribute blink: when false, blinking
  // characters show only their background. Cells the frame has never written are left as the
  // terminal shows them. Relies on autowrap (DECAWM) being off, as the host sets it. Where the
  // terminal has synchronized output, a frame that could be seen half drawn comes inside it.
  std::string render(const Frame& frame, bool blinkVisible);

  // The terminal's contents are no longer known (resize, a notice drawn over them): the next
  // render repaints every written cell.
  void invalidate();

  // From now on the screen stands in the middle of a terminal of this size, what is around it
  // painted black with the next render, which repaints the screen too.
  void centreOn(int terminalColumns, int terminalRows);

  // Bytes that hand the terminal back: colours and palette reset, cursor shown in its default
  // shape at the frame's cursor position. The screen stays as it is, and no scroll region is
  // ever left set.
  std::string finish(const Frame& frame);

  // The bytes that put the terminal's own palette back, where the renderer sets it; else none.
  std::string paletteReset() const;

  // True where the VGA's cursor would be seen: it is on, and the cell under it shows a
  // foreground colour, through the frame's DAC, that differs from its background.
  static bool cursorShows(const Frame& frame);

  // True when a frame holds a blinking glyph that differs from its background, so the host must
  // redraw at each phase.
  static bool hasVisibleBlink(const Frame& frame);

 private:
  struct Impl;
  struct ImplDeleter {
    void operator()(Impl*) const;
  };
  std::unique_ptr<Impl, ImplDeleter> impl_;
};

}  // namespace bulleteer
