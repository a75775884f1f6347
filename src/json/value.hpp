#pragma once
// The JSON value of command arguments, executor results and outside replies:
// objects keep each key once, in ascending byte order.
#include <nlohmann/json_fwd.hpp>

namespace ov::json {

using Value = nlohmann::json;

}  // namespace ov::json
