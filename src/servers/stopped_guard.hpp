#pragma once
// Linux does not lock a running server's files, so every change of a
// server's data or folder asks first whether its process runs.
#include <string_view>

#include "core/result.hpp"

namespace ov {

class App;

inline constexpr std::string_view kStopServerFirst = "데이터를 변경하기 전에 서버를 완전히 정지해주세요.";

// Fails while a local process of the server is in the process table.
Result<> ensure_instance_stopped(App& app, std::string_view id);

}  // namespace ov
