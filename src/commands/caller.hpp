#pragma once
// Who a command runs for. The roads hand it to the bodies that keep or use
// something on the caller's behalf (stashed uploads), so that what one
// caller keeps is never another's to use.
#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

// Which road a call came by; argument failures are worded per road.
enum class Road : uint8_t { Window, Executor };

struct Caller {
  Road road = Road::Executor;
  // "window", "account:<name>" or "agent:<server id>"; empty for a call on
  // nobody's behalf, which owns nothing.
  std::string owner;

  static Caller window() { return {Road::Window, "window"}; }
  static Caller account(std::string_view name) { return {Road::Executor, "account:" + std::string(name)}; }
  static Caller agent(std::string_view server) { return {Road::Executor, "agent:" + std::string(server)}; }
  // The owner at this computer: it names its own files and keeps to no share.
  bool is_window() const { return road == Road::Window; }
};

}  // namespace ov
