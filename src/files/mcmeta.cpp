// The ".mcmeta" reader of animated textures.
#include <nlohmann/json.hpp>

#include "files/pictures.hpp"

namespace ov::files {
namespace {

using Json = nlohmann::json;

// A number written without sign, fraction or exponent.
std::optional<uint64_t> whole_number(const Json* value) {
  // A null pointer is accepted, so the result of json_member can be passed straight in and a
  // missing key reads as no number.
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  return value->get<uint64_t>();
}

// The pointer leads into the parsed document and is valid only while that lives. Anything but an
// object yields null, so callers need not check the type first.
const Json* json_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Two ways to fit 64 bits into 32: for 4294967297, capped gives 4294967295 while low_bits gives 1.
uint32_t capped(uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }
uint32_t low_bits(uint64_t n) { return static_cast<uint32_t>(n & 0xFFFFFFFFu); }

}  // namespace

std::optional<TextureAnimation> parse_mcmeta_animation(std::string_view text) {
  // With exceptions turned off, malformed text gives a discarded value instead of a throw.
  Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) return std::nullopt;
  // The key must be there, but its value need not be an object: an empty array gives no frames,
  // frametime 1 and size 0 by 0.
  const Json* animation = json_member(document, "animation");
  if (!animation) return std::nullopt;

  TextureAnimation out;
  if (const Json* frames = json_member(*animation, "frames"); frames && frames->is_array()) {
    for (const Json& element : *frames) {
      // A frame is a bare index or an object. [0, {"index": 2, "time": 5}, {"time": 3}] gives {0,
      // 0} and {2, 5}; the last has no index and is dropped without failing the rest.
      if (auto index = whole_number(&element)) {
        out.frames.push_back({low_bits(*index), 0});
        continue;
      }
      auto index = whole_number(json_member(element, "index"));
      if (!index) continue;
      out.frames.push_back({low_bits(*index), low_bits(whole_number(json_member(element, "time")).value_or(0))});
    }
  }
  // below 2 (0 included) shows each frame for one tick
  out.frametime = std::max<uint32_t>(1, capped(whole_number(json_member(*animation, "frametime")).value_or(1)));
  if (const Json* interpolate = json_member(*animation, "interpolate"); interpolate && interpolate->is_boolean())
    out.interpolate = interpolate->get<bool>();
  // 0 stands for a size that is missing or not a whole number.
  out.width = capped(whole_number(json_member(*animation, "width")).value_or(0));
  out.height = capped(whole_number(json_member(*animation, "height")).value_or(0));
  return out;
}

}  // namespace ov::files
