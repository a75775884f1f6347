#pragma once
// The app data folder taken by this process before any start-up step, so
// that no second copy of the program recovers, clears or rewrites what the
// running one is working on.
#include <expected>
#include <string>
#include <string_view>

#include "platform/single_instance.hpp"

namespace ov {

inline constexpr std::string_view kAppAlreadyOpen =
    "Drovank이 이미 열려 있어요. 데이터 폴더 하나는 한 번에 한 프로그램만 쓸 수 있어요: ";
inline constexpr std::string_view kWindowBroughtForward = "Drovank이 이미 열려 있어서 그 창을 앞으로 가져왔어요.";

struct DataFolderRefusal {
  bool held = false;  // another process holds it
  std::string text;   // kAppAlreadyOpen and the folder, or what failed
};

// The app data folder, made when missing, held until the process ends.
std::expected<platform::FolderHold, DataFolderRefusal> hold_app_data_dir();

}  // namespace ov
