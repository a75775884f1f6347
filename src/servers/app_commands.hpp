#pragma once
#include <filesystem>

#include "core/result.hpp"

namespace ov {

// Opens resources/오픈소스-고지.txt under the given resource folder.
Result<> open_notices_in(const std::filesystem::path& resources);

}  // namespace ov
