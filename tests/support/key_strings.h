// The keys without a character as a scripted host types them, for every test that types them.
#pragma once

#include <string>

#include "platform/keys.h"

namespace bulleteer::testing {

inline const std::string kUpKey = keys::extendedKey(keys::kScanUp);
inline const std::string kDownKey = keys::extendedKey(keys::kScanDown);
inline const std::string kLeftKey = keys::extendedKey(keys::kScanLeft);
inline const std::string kRightKey = keys::extendedKey(keys::kScanRight);
inline const std::string kHomeKey = keys::extendedKey(keys::kScanHome);
inline const std::string kEndKey = keys::extendedKey(keys::kScanEnd);
inline const std::string kDeleteKey = keys::extendedKey(keys::kScanDelete);
inline const std::string kPgUpKey = keys::extendedKey(keys::kScanPgUp);
inline const std::string kF1Key = keys::extendedKey(keys::kScanF1);
inline const std::string kF4Key = keys::extendedKey(keys::kScanF4);
inline const std::string kF9Key = keys::extendedKey(keys::kScanF9);
inline const std::string kF10Key = keys::extendedKey(keys::kScanF10);

}  // namespace bulleteer::testing
