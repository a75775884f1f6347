#include "tunnels/quick_tunnel.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>

#include "base/text.hpp"
#include "core/fault.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/workers.hpp"
#include "state/app.hpp"
#include "tunnels/helper_process.hpp"

namespace ov::tunnel {
namespace fs = std::filesystem;
namespace {

// Addresses from the error-stream reader to the waiting start.
struct AddressChannel {
  std::mutex lock;
  std::condition_variable changed;
  std::optional<std::string> address;
  bool closed = false;
};

}  // namespace

TunnelSlot::~TunnelSlot() {
  if (tunnel) end_helper(tunnel->process);
}

std::optional<std::string> find_tunnel_address(std::string_view line) {
  size_t start = line.find("https://");
  if (start == std::string_view::npos) return std::nullopt;
  size_t end = start;
  while (end < line.size()) {
    size_t length = 1;
    char32_t c = utf8_decode(line, end, length);
    if (c == '|' || c == '"' || is_unicode_space(c)) break;
    end += length ? length : 1;
  }
  std::string_view address = line.substr(start, end - start);
  while (address.ends_with('/')) address.remove_suffix(1);
  std::string suffix = "." + std::string(kQuickTunnelDomain);
  if (!address.ends_with(suffix)) return std::nullopt;
  return std::string(address);
}

Result<fs::path> ensure_cloudflared() {
  auto data = make_app_data_dir();
  if (!data) return fail(data.error());
  fs::path folder = *data / "tunnel";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  auto program = ensure_release_file(kCloudflared, folder / "cloudflared");
  if (program) return *program;
  const FetchFailure& why = program.error();
  switch (why.step) {
    case FetchStep::Download: return fail("cloudflared를 다운로드할 수 없어요: ", why.detail);
    case FetchStep::Read: return fail(why.detail);
    case FetchStep::Invalid: return fail("받은 cloudflared 파일이 올바르지 않아요. 잠시 뒤에 다시 시도해주세요.");
    case FetchStep::Save: break;
  }
  return fail("cloudflared를 저장할 수 없어요: ", why.detail);
}

std::optional<std::string> running_address(App& app) {
  TunnelSlot& slot = app.tunnel();
  std::lock_guard guard(slot.lock);
  if (!slot.tunnel) return std::nullopt;
  if (slot.tunnel->process.ended()) {
    // cloudflared ended by itself: end what it left running in its group
    // while its number is still its own, then collect it and forget it
    end_helper(slot.tunnel->process);
    slot.tunnel.reset();
    return std::nullopt;
  }
  return slot.tunnel->url;
}

Result<std::string> start(App& app, uint16_t port) {
  TunnelSlot& slot = app.tunnel();
  std::lock_guard serial(slot.starting);
  if (auto url = running_address(app)) return *url;
  uint64_t stops_before;
  {
    std::lock_guard guard(slot.lock);
    stops_before = slot.stops;
  }

  auto program = run_on_network_worker([] { return ensure_cloudflared(); });
  if (!program) return fail(program.error());

  platform::SpawnRequest request;
  request.argv = {program->string(), "tunnel", "--no-autoupdate", "--url", "http://127.0.0.1:" + std::to_string(port)};
  request.pipe_stdin = false;
  auto child = platform::Child::spawn(request);
  if (!child) return fail("cloudflared를 실행할 수 없어요: ", child.error());

  auto channel = std::make_shared<AddressChannel>();
  int err = child->release_stderr();
  start_detached([channel, err] {
    read_output_lines(err, [&](std::string_view line) {
      auto found = find_tunnel_address(line);
      if (!found) return;
      std::lock_guard guard(channel->lock);
      if (!channel->address) channel->address = std::move(*found);
      channel->changed.notify_all();
    });
    std::lock_guard guard(channel->lock);
    channel->closed = true;
    channel->changed.notify_all();
  });
  int out = child->release_stdout();
  start_detached([out] { drain_output_lines(out); });

  // The wait also ends when cloudflared exits, even if a child of it still
  // holds the error stream open.
  std::optional<std::string> address;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  {
    std::unique_lock wait(channel->lock);
    while (!channel->address && !channel->closed && std::chrono::steady_clock::now() < deadline) {
      channel->changed.wait_for(wait, std::chrono::milliseconds(100));
      if (channel->address || channel->closed) break;
      wait.unlock();
      bool ended = child->ended();
      wait.lock();
      if (ended) break;
    }
    address = channel->address;
  }

  std::unique_lock guard(slot.lock);
  if (!address || slot.stops != stops_before) {
    guard.unlock();
    end_helper(*child);
    return fail("터널 주소를 받지 못했어요. 인터넷 연결을 확인하고 다시 시도해주세요.");
  }
  slot.tunnel = Tunnel{std::move(*child), *address};
  guard.unlock();
  std::printf("[tunnel] %s\n", address->c_str());
  std::fflush(stdout);
  return *address;
}

void stop(App& app) {
  TunnelSlot& slot = app.tunnel();
  std::optional<Tunnel> taken;
  {
    std::lock_guard guard(slot.lock);
    ++slot.stops;
    taken.swap(slot.tunnel);
  }
  if (taken) end_helper(taken->process);
}

}  // namespace ov::tunnel
