// The web panel's commands: switching the server, remembering how it is
// reached from outside, the web accounts, and the stash for browser uploads.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>

#include "base/text.hpp"
#include "commands/define.hpp"
#include "core/list_orders.hpp"
#include "core/settings_store.hpp"
#include "files/uploads.hpp"
#include "records/settings.hpp"
#include "state/app.hpp"
#include "tunnels/quick_tunnel.hpp"
#include "web/secrets.hpp"
#include "web/server.hpp"

namespace ov::web {
namespace {

// The address other devices of the home network open: the address of the
// interface the system would send to the internet from. Connecting a UDP
// socket sends nothing.
std::string lan_address() {
  namespace asio = boost::asio;
  asio::io_context context;
  asio::ip::udp::socket socket(context);
  boost::system::error_code ec;
  socket.open(asio::ip::udp::v4(), ec);
  if (!ec) socket.bind({asio::ip::address_v4::any(), 0}, ec);
  if (!ec) socket.connect({asio::ip::make_address_v4("1.1.1.1"), 80}, ec);
  auto local = ec ? asio::ip::udp::endpoint() : socket.local_endpoint(ec);
  if (ec || local.address().is_unspecified()) return "127.0.0.1";
  return local.address().to_string();
}

WebPanelView panel_view(App& app, const AppSettings& settings) {
  WebPanelView view;
  if (auto running = panel_status(app)) {
    view.on = true;
    view.port = running->port;
    view.address = "http://" + lan_address() + ":" + std::to_string(running->port) + "/";
    view.viewers = running->viewers;
    if (auto address = tunnel::running_address(app)) {
      view.tunnel = true;
      view.tunnelAddress = std::move(*address);
    }
  } else {
    view.port = settings.webPanelPort;
  }
  view.wantOutside = settings.webTunnel;
  view.accounts = settings.webAccounts.size();
  view.direct = settings.webDirect;
  return view;
}

Result<WebPanelView> web_panel_state(App& app) {
  auto settings = load_app_settings();
  if (!settings) return fail(settings.error());
  return panel_view(app, *settings);
}

Result<WebPanelView> set_web_panel(App& app, bool on, uint16_t port) {
  if (on && port < 1024) return fail("포트는 1024보다 큰 번호로 골라주세요.");
  // a switch its settings could not remember is not made
  if (auto settings = load_app_settings(); !settings) return fail(settings.error());
  tunnel::stop(app);
  stop(app);
  if (on)
    if (auto started = start(app, port); !started) return fail(started.error());
  auto saved = update_app_settings([&](AppSettings& s) -> Result<> {
    s.webPanel = on;
    s.webPanelPort = port;
    return {};
  });
  if (!saved) return fail(saved.error());
  // Read back: a stored 25580 reads as 25566, and the view shows that.
  return web_panel_state(app);
}

Result<WebPanelView> set_web_tunnel(App& app, bool on) {
  auto running = panel_status(app);
  if (!running) return fail("먼저 폰에서 보기를 켜주세요.");
  if (auto settings = load_app_settings(); !settings) return fail(settings.error());
  tunnel::stop(app);
  if (on)
    if (auto started = tunnel::start(app, running->tunnel_port); !started) return fail(started.error());
  auto saved = update_app_settings([&](AppSettings& s) -> Result<> {
    s.webTunnel = on;
    return {};
  });
  if (!saved) return fail(saved.error());
  return panel_view(app, *saved);
}

Result<WebPanelView> set_web_direct(App& app, bool on) {
  auto saved = update_app_settings([&](AppSettings& s) -> Result<> {
    s.webDirect = on;
    return {};
  });
  if (!saved) return fail(saved.error());
  return panel_view(app, *saved);
}

Result<std::vector<WebAccountView>> list_web_accounts() {
  auto settings = load_app_settings();
  if (!settings) return fail(settings.error());
  return to_web_account_views(settings->webAccounts);
}

bool has_administrator(const std::vector<Account>& accounts) {
  return std::any_of(accounts.begin(), accounts.end(), [](const Account& a) { return is_administrator(a); });
}

// Writes the changed account list and signs every browser out, the one that
// made the change included; browsers known to an account that went or got a
// new password are known no more. A change that would leave no administrator
// where there was one is refused: only the window could then repair it.
Result<> store_web_accounts(App& app, const std::function<Result<>(std::vector<Account>&)>& change) {
  std::vector<Account> before, after;
  auto saved = update_app_settings([&](AppSettings& s) -> Result<> {
    bool had_administrator = has_administrator(s.webAccounts);
    before = s.webAccounts;
    if (auto changed = change(s.webAccounts); !changed) return changed;
    if (had_administrator && !has_administrator(s.webAccounts))
      return fail("마지막 관리자 계정은 지우거나 매니저로 바꿀 수 없어요. 다른 관리자를 먼저 만들어주세요.");
    after = s.webAccounts;
    return {};
  });
  if (!saved) return fail(saved.error());
  accounts_changed(app, before, after);
  return {};
}

Result<> save_web_account(App& app, std::string name, std::string password, std::string role,
                          std::vector<std::string> servers) {
  name = trim(name);
  if (name.empty()) return fail("계정 이름을 입력해주세요.");
  if (role != kRoleAdmin && role != kRoleManager) return fail("권한은 관리자 또는 매니저예요.");
  password = trim(password);
  if (!password.empty()) {
    if (utf8_length(password) < 8) return fail("비밀번호는 8자 이상으로 정해주세요.");
  }
  // Hashing takes a moment; it runs before the settings lock is taken.
  std::string hash;
  if (!password.empty()) {
    auto hashed = hash_password(password);
    if (!hashed) return fail(hashed.error());
    hash = std::move(*hashed);
  }
  return store_web_accounts(app, [&](std::vector<Account>& accounts) -> Result<> {
    auto found = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.name == name; });
    if (password.empty()) {
      if (found == accounts.end()) return fail("새 계정에는 비밀번호가 필요해요.");
      hash = found->hash;
    }
    Account account{name, hash, role, role == kRoleAdmin ? std::vector<std::string>{} : servers};
    if (found != accounts.end()) *found = std::move(account);
    else accounts.push_back(std::move(account));
    return {};
  });
}

Result<> delete_web_account(App& app, std::string name) {
  return store_web_accounts(app, [&](std::vector<Account>& accounts) -> Result<> {
    std::erase_if(accounts, [&](const Account& a) { return a.name == name; });
    return {};
  });
}

}  // namespace
}  // namespace ov::web

namespace ov {

void register_web_commands(Registry& r) {
  using namespace web;
  define<&web_panel_state>(r, {21, "web_panel_state", CommandKind::Sync, {}});
  define<&set_web_panel>(r, {22, "set_web_panel", CommandKind::Sync, {"on", "port"},
      "웹 화면을 켜거나 꺼요. 켠 것은 설정에 적혀서 다음에 앱을 열 때도 켜져요."});
  define<&set_web_tunnel>(r, {23, "set_web_tunnel", CommandKind::Sync, {"on"},
      "집 밖에서도 웹 화면에 닿게 하는 터널을 켜거나 꺼요. 터널은 웹 화면으로 가는 길일 뿐이라 "
      "웹 화면을 먼저 켜야 해요."});
  define<&set_web_direct>(r, {24, "set_web_direct", CommandKind::Sync, {"on"},
      "공유기의 포트 포워딩으로 밖에서 쓴다는 것을 적어 둬요. 포트를 열지는 않아요. 웹 화면은 이미 "
      "0.0.0.0에서 듣고 있어서 공유기 규칙 하나면 돼요. 화면은 이 값으로 빨간 띠(암호화 없음)와 "
      "안내를 그려요. 창에서만 쓰고 웹 허용 목록에는 없어요."});
  define<&list_web_accounts>(r, {25, "list_web_accounts", CommandKind::Sync, {}, "", true, WebList::Admin});
  define<&save_web_account>(r, {26, "save_web_account", CommandKind::Sync,
      {"name", "password", "role", "servers"},
      "계정을 만들거나 고쳐요. 비밀번호를 비워 두면 저장된 것을 그대로 써서 권한만 바꿀 때 다시 칠 "
      "필요가 없어요. 새 계정에는 비밀번호가 있어야 해요.", true, WebList::Admin});
  define<&delete_web_account>(r, {27, "delete_web_account", CommandKind::Sync, {"name"}, "계정을 지워요.",
      true, WebList::Admin});
  define<&files::stash_upload>(r, {30, "stash_upload", CommandKind::Sync, {"name", "data"},
      "브라우저에서 올린 파일을 잠시 두고 그 자리를 알려줘요. 모드팩은 두 번 보게 돼요(먼저 내용을 "
      "미리 보고 그다음 가져와요). 그래서 한 번 올리고 그 자리를 두 번 써서 100MB를 두 번 보내지 "
      "않아요. 둔 파일은 올린 계정만 써요. 미리 보기 뒤에 늘 가져오기가 오지는 않아서, 한 시간 동안 아무도 "
      "쓰지 않은 파일은 지우고, 앱이 시작할 때도 치워요.",
      true, WebList::Server, {}, {}, false, nullptr, BodySize::Large});
}

}  // namespace ov
