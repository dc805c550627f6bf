// The key bytes of the PC keyboard BIOS as readKey hands them on: a character as its code-page-437
// byte, a key without a character as 0 followed by its scan code. The decoder produces them and
// every layer above compares against them.
#pragma once

#include <cstdint>
#include <string>

namespace bulleteer::keys {

inline constexpr std::uint8_t kExtended = 0;  // the byte ahead of a scan code
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kCtrlZ = 26;
inline constexpr std::uint8_t kEsc = 27;

// Scan codes: the second byte of a key without a character.
enum Scan : std::uint8_t {
  kScanCtrl2 = 3,  // Ctrl-@, whose character is 0
  kScanShiftTab = 15,
  kScanAltO = 24,
  kScanF1 = 59,
  kScanF2 = 60,
  kScanF3 = 61,
  kScanF4 = 62,
  kScanF5 = 63,
  kScanF6 = 64,
  kScanF7 = 65,
  kScanF8 = 66,
  kScanF9 = 67,
  kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanInsert = 82,
  kScanDelete = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

// The two key bytes of a key without a character, as a scripted host or a benchmark types them.
inline std::string extendedKey(Scan scan) {
  return std::string{static_cast<char>(kExtended), static_cast<char>(scan)};
}

}  // namespace bulleteer::keys
