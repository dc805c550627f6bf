/*
 * Parses the show's arguments in one pass, taking values either after '=' or from the next
 * argument, and stops at the first refusal. The two number readers return nothing for bad text,
 * which the parser turns into a message with the value as typed. Options not given keep the
 * defaults of ShowOptions.
 */
#include "app/show_options.h"

#include <charconv>
#include <optional>

#include "common/effect_names.h"

namespace bulleteer {
namespace {

constexpr int kMaxItem = 200;
constexpr std::int64_t kMaxHoldSeconds = 86'400;

// A whole number of decimal digits only, within [low, high].
std::optional<int> wholeNumber(std::string_view text, int low, int high) {
  // Nine digits at most fit an int, so the length alone rules out overflow. It also limits leading
  // zeros: "007" is 7, but ten digits are refused even if their value is small.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "12x" is caught by end falling
  // short of the text.
  if (error != std::errc() || end != text.data() + text.size() || text[0] == '-' ||
      text[0] == '+' || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Seconds as digits with up to six decimals ("10", "2.5", "0.25", ".5"), in microseconds.
std::optional<std::int64_t> holdMicroseconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // A point needs one to six digits after it: "10." is refused, and so is a seventh decimal rather
  // than being rounded.
  if (point != std::string_view::npos && (fraction.empty() || fraction.size() > 6)) {
    return std::nullopt;
  }
  // ".5" is half a second, as people write it; a point alone is no number.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  const std::optional<int> seconds = whole.empty() ? 0 : wholeNumber(whole, 0, kMaxHoldSeconds);
  if (!seconds) return std::nullopt;
  std::int64_t micros = 0;
  // Missing decimals count as zeros, so the fraction always comes out in microseconds: "2.5" reads
  // 5,0,0,0,0,0, giving 500000 and a total of 2500000.
  for (std::size_t i = 0; i < 6; ++i) {
    const char digit = i < fraction.size() ? fraction[i] : '0';
    if (digit < '0' || digit > '9') return std::nullopt;
    micros = micros * 10 + (digit - '0');
  }
  const std::int64_t total = std::int64_t{*seconds} * 1'000'000 + micros;
  // The whole part alone may be 86400, so a fraction on top, as in "86400.5", is caught only here.
  if (total > kMaxHoldSeconds * 1'000'000) return std::nullopt;
  return total;
}

}  // namespace

bool showOptionTakesValue(std::string_view name) {
  return name == "--item" || name == "--effect" || name == "--hold";
}

ShowArguments readShowArguments(std::span<const char* const> args) {
  ShowArguments result;
  bool once = false, item = false, effect = false, hold = false;
  const auto refuse = [&result](std::string problem, std::string_view argument) {
    result.problem = std::move(problem);
    result.argument = argument;
    return result;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    std::optional<std::string_view> value;
    if (const std::size_t equals = name.find('=');
        name.starts_with("--") && equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    // With a value, as in --once=1, this is skipped and the argument is refused below as unknown.
    if (name == "--once" && !value) {
      if (once) return refuse("repeated show option", name);
      once = result.options.once = true;
      continue;
    }
    // Picks the flag that records whether this option was already given; null means the name is
    // not one that takes a value.
    bool* seen = !showOptionTakesValue(name) ? nullptr
                 : name == "--item"          ? &item
                 : name == "--effect"        ? &effect
                                             : &hold;
    if (seen == nullptr) return refuse("unknown show argument", args[i]);
    if (*seen) return refuse("repeated show option", name);
    *seen = true;
    if (!value) {
      if (i + 1 == args.size()) return refuse("a value must follow", name);
      // The next argument is taken whatever it looks like: in "--item --once" the value is
      // "--once", refused as a number.
      value = args[++i];
    }
    if (name == "--item") {
      const std::optional<int> number = wholeNumber(*value, 1, kMaxItem);
      // The message spells out the range, so it must change together with kMaxItem; the effect's
      // message depends on kEffectCount likewise.
      if (!number) return refuse("--item takes an item number 1-200, not", *value);
      result.options.item = number;
    } else if (name == "--effect") {
      const std::optional<int> number = wholeNumber(*value, 1, kEffectCount);
      if (!number) return refuse("--effect takes an effect number 1-13, not", *value);
      result.options.effect = number;
    } else {
      const std::optional<std::int64_t> micros = holdMicroseconds(*value);
      if (!micros) return refuse("--hold takes seconds 0-86400, not", *value);
      result.options.holdUs = *micros;
    }
  }
  return result;
}

}  // namespace bulleteer
