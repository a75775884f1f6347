#pragma once
// Server alerts: short notices about one server (a crash, an automatic
// restart, add-on updates applied at start, a scheduled notice). An alert of
// the same server and kind within 60 seconds of the last one is dropped.
#include <cstdint>
#include <string_view>

namespace ov {
class App;
}

namespace ov::console {

inline constexpr std::string_view kAlertCrash = "크래시";
inline constexpr std::string_view kAlertServer = "서버";
// What a backup left out: each answers one backup, and none is dropped.
inline constexpr std::string_view kAlertBackup = "백업";

// The two crash-supervision messages the owner must always see: their
// de-duplication key holds the message as well, so the crash alert that came
// just before never swallows them.
inline constexpr std::string_view kCrashLimitMessage =
    "10분 안에 세 번 크래시가 나서 자동 재시작을 멈췄어요. 로그를 확인해주세요.";
inline constexpr std::string_view kRestartFailedPrefix = "자동 재시작에 실패했어요: ";

// Whether an alert is one of those the owner must always see: its message
// joins the de-duplication key, as the crash-supervision ones do.
enum class AlertWeight { Usual, MustPass };

// Sends "server-alert" {kind, message, serverId} to the web event queue and
// the window, unless it repeats (a backup's never does); never fails.
void announce_server_alert(App& app, std::string_view server_id, std::string_view kind, std::string_view message,
                           AlertWeight weight = AlertWeight::Usual);

// Whether an alert may go out at `now_secs`; records it when it may.
bool admit_alert(std::string_view server_id, std::string_view kind, std::string_view message, uint64_t now_secs,
                 AlertWeight weight = AlertWeight::Usual);

}  // namespace ov::console
