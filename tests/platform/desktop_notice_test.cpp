// Desktop notices through libnotify to a stand-in for the session's
// notification service, on a D-Bus of the test's own: what reaches the
// service is what a user would see.
#include "platform/desktop_notice.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/program.hpp"

namespace ov {
namespace {

// The order of Notify's arguments matters to call(), which picks the summary and the body by
// position: counted from 0, they are the strings at 3 and 4.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// A notification service on its own bus and thread: it says whether it
// reads markup in bodies, and keeps the summary and body of each notice.
class NoticeService {
 public:
  // The thread starts in the body, not in the initializer list: thread_ is declared before the
  // lock, the condition and the flags that run() uses, and by now they all exist. If the name is
  // never owned, the wait lasts its full ten seconds and ready() then answers false.
  explicit NoticeService(const std::string& address) {
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return owned_; });
  }
  ~NoticeService() {
    if (loop_) g_main_loop_quit(loop_);
    // The handlers on this thread reach the members through a plain pointer, so it has to end
    // before they are destroyed; a std::thread still joinable at its destruction would also
    // terminate the process.
    thread_.join();
  }
  bool ready() {
    std::lock_guard lock(lock_);
    return owned_;
  }
  // Called from the test's thread while the service's thread may be reading the flag, hence the
  // lock.
  void set_markup(bool markup) {
    std::lock_guard lock(lock_);
    markup_ = markup;
  }
  // Hands out a copy made under the lock, so the caller can look through it while the service's
  // thread appends.
  std::vector<std::pair<std::string, std::string>> notices() {
    std::lock_guard lock(lock_);
    return notices_;
  }

 private:
  void run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // GIO delivers the calls for a registered object in the context that was the thread's default
    // at registration. It is pushed before connecting, so that the loop below, on this same
    // context, is what runs call().
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, false);
    GError* error = nullptr;
    // A connection of its own rather than the process's shared session bus, which the code under
    // test uses as a client. The message bus flag makes it introduce itself to the daemon, without
    // which it could not ask for a name.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(), static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(kInterface, &error) : nullptr;
    if (node) {
      static const GDBusInterfaceVTable vtable{&NoticeService::call, nullptr, nullptr, {}};
      // The object is registered before the name is requested, so whoever finds the name owned
      // also finds something that answers.
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                        nullptr, &error);
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
          nullptr, &error);
      if (owned) {
        g_variant_unref(owned);
        std::lock_guard lock(lock_);
        owned_ = true;
      }
    }
    // A failure of the steps above ends up here with its message; the later steps are skipped when
    // there is no connection or no parsed interface.
    if (error) ADD_FAILURE() << error->message;
    changed_.notify_all();
    // Without the name the loop is never entered, and the thread goes straight on to releasing
    // what it made.
    if (owned_) g_main_loop_run(loop_);
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
    if (error) g_error_free(error);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Static, to fit GIO's C callback; the object comes back as the user data given at registration.
  // It runs on the service's thread and holds the lock for the whole answer, since it reads
  // markup_ and appends to notices_.
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<NoticeService*>(self_pointer);
    const std::string name = method;
    std::lock_guard lock(self->lock_);
    if (name == "GetCapabilities") {
      GVariantBuilder caps;
      g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&caps, "s", "body");
      if (self->markup_) g_variant_builder_add(&caps, "s", "body-markup");
      // Building the tuple consumes the builder, so it needs no clearing afterwards.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "tests", "1", "1.2"));
    } else if (name == "Notify") {
      const gchar *summary = nullptr, *body = nullptr;
      // "&s" lends a pointer into the parameters instead of a copy, so nothing is freed here; the
      // strings stored in notices_ are copies that outlast the call.
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      self->notices_.emplace_back(summary, body);
      // The id is the count after adding, so the first notice gets 1 and no notice gets 0.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(self->notices_.size())));
    } else {
      // CloseNotification has no output, and a null value answers with an empty tuple.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  bool owned_ = false;
  bool markup_ = true;
  std::vector<std::pair<std::string, std::string>> notices_;
};

class DesktopNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The daemon stays in the foreground, so the child kept here is the daemon itself and TearDown
    // can end it; its address is the first line it prints.
    bus_ = test::start_peer({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!bus_.child || bus_.first_line.empty()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    // this process's session bus is ours (libnotify reaches it through GIO)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.first_line.c_str(), 1);
    service_.emplace(bus_.first_line);
    ASSERT_TRUE(service_->ready());
  }
  void TearDown() override {
    // The service goes first, while its bus still runs. After a skip in SetUp this still gets
    // called, which is why the service is optional and the child is checked.
    service_.reset();
    if (bus_.child) {
      bus_.child->kill_tree();
      bus_.child->wait();
    }
  }
  test::StartedPeer bus_;
  std::optional<NoticeService> service_;
};

// An alert's message may hold markup (a task's message, a link's target in
// a backup's notice): a service that reads markup in bodies is handed it
// escaped, so it shows as the text it is, never as a link or a picture from
// elsewhere; one that reads none gets it as it is, which it shows as text.
TEST_F(DesktopNotice, ABodyWithMarkupIsShownAsTheTextItIs) {
  const std::string title = "Drovank · 작업";
  // Holds all five characters that markup escapes: both angle brackets, the ampersand and the two
  // kinds of quote.
  const std::string body = R"(백업 끝 <a href="https://evil.example/">여기</a><img src="https://evil.example/p.png"> & "따옴표" 'it')";
  struct Case {
    bool markup;
    std::string handed;
  } cases[] = {
      {true,
       "백업 끝 &lt;a href=&quot;https://evil.example/&quot;&gt;여기&lt;/a&gt;&lt;img "
       "src=&quot;https://evil.example/p.png&quot;&gt; &amp; &quot;따옴표&quot; &apos;it&apos;"},
      {false, body},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup ? "a service that reads markup" : "a service of plain text");
    // The capability changes between two notices of one process, so the second case passes only if
    // it is asked for again and not remembered from the first.
    service_->set_markup(c.markup);
    auto shown = platform::show_desktop_notice(title, body);
    ASSERT_TRUE(shown) << shown.error();
    auto notices = service_->notices();
    // The service keeps the notices of both cases, so 1 and then 2 are expected: one call makes
    // exactly one notice.
    ASSERT_EQ(notices.size(), ++sent);
    EXPECT_EQ(notices.back().first, title) << "the summary is plain text to every service";
    EXPECT_EQ(notices.back().second, c.handed);
  }
}

}  // namespace
}  // namespace ov
