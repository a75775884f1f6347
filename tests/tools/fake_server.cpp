// fake-java: stands in for `java` running a Minecraft server in tests. It
// loads the tests' libjvm.so, so it is known for a Java as a real one is.
//
//   fake-java -version             prints the Java version banner on stderr, exit 0.
//                                  The version is $FAKE_JAVA_VERSION, else the first
//                                  line of "fake-java-version.txt" beside the program
//                                  as it was called, else 21.0.2.
//   fake-java ARGS...              runs a server in the working folder. ARGS is any
//                                  java-like list; "-jar FILE" and "@FILE" must name
//                                  files there, as for the real launcher.
//
// Files it writes in the working folder:
//   fake-java-argv.txt        the arguments after the program name, one a line
//   fake-java-pid.txt         "PID PGID"
//   fake-java-fds.txt         the descriptors it was started with, as /proc/self/fd
//                             lists them, space-separated ("0 1 2")
//   fake-stdin.txt            every byte read from standard input
//   logs/latest.log           every log line (not the raw print/eprint text)
//   fake-grandchild-pid.txt   see grandchild
//   fake-helper-pid.txt       see helper
//   fake-ping-port.txt, fake-rcon-port.txt, fake-ping-received.bin   see ping, rcon
//   crash-reports/crash-*-server.txt   see crash
//
// Scenario: the file named by $FAKE_SCENARIO, else "fake-scenario.txt" in the
// working folder, else "boot" and "done". One directive a line; blank lines and
// lines starting with "#" are skipped. Log lines look like
// "[12:00:00] [Server thread/INFO]: TEXT", the clock starting at 12:00:00.
//   boot [VERSION]        the vanilla start lines, "Starting minecraft server version
//                         1.21.1" to "Preparing start region ..."
//   done [SECONDS]        Done (1.234s)! For help, type "help"
//   info|warn|error TEXT  one log line at that level
//   print TEXT            TEXT on standard output as it stands, after escapes:
//                         \e (ESC), \xHH (any byte, also invalid UTF-8), \t, \r, \n, \\ .
//   eprint TEXT           the same on standard error
//   sleep MS
//   flood N               N log lines "Flood line I of N" written at once
//   crash [CODE]          "Encountered an unexpected exception", a stack trace, a crash
//                         report file and, last, "This crash report has been saved
//                         to: ..."; exit CODE (default 1)
//   exit CODE             exit at once
//   players ONLINE MAX    the counts of "list" and of the ping (default 0 20)
//   hang-on-stop          "stop", SIGTERM, SIGINT and SIGHUP are ignored
//   stop-delay MS         pause between the stop lines and the exit
//   spin SECONDS          keep part of a core busy for that long, in the background: a
//                         share of 10 to 50 % that changes every second (a CPU figure that moves)
//   grandchild [SECONDS]  start a process in this process group that outlives this
//                         one (a `sleep`, default 300 s); its pid goes to the file
//   helper [SECONDS]      the same in a session of its own, holding this one's three
//                         standard streams open; its pid goes to fake-helper-pid.txt
//   ping [PORT]           answer the server-list ping; no PORT: server-port of
//                         server.properties (25565); 0: a free port, written to the file.
//                         The request bytes of the last ping go to fake-ping-received.bin.
//   rcon [PORT [PASSWORD]]  serve RCON; no PORT: rcon.port and rcon.password of
//                         server.properties; 0: a free port, written to the file
//   rcon-prelude          send an empty answer packet before each login answer, as
//                         Source servers do
//   console               take console commands from now on (else from "done", or
//                         from the end of the scenario)
//   lock FILE             take a write lock on FILE (made when missing) as the server
//                         locks its world's session.lock, through links, and hold it
//   lifetime SECONDS      exit 0 after this long whatever happens (default 600), so a
//                         forgotten fake never outlives a test run for long
//
// Console commands (standard input and RCON): stop, list, tps, and for tests
// "echo TEXT" (answers TEXT), "lines N" (N answer lines), "crash", "join NAME"
// (one more player online, as NAME joining the game would make it). Anything else
// gets vanilla's unknown-command answer. RCON answers longer than 4096 bytes are
// split over several packets, as the real server does. SIGTERM stops the server
// as "stop" does, with exit code 143 as the JVM gives.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;
// the tests' libjvm.so: loaded as every Java loads its virtual machine
extern "C" int fake_jvm_loaded();

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const Clock::time_point g_start = Clock::now();

std::mutex g_out;  // one whole line at a time on each stream and in the log
std::FILE* g_log = nullptr;

std::mutex g_state;
std::condition_variable g_commands_cv;
bool g_commands_open = false;

std::atomic<bool> g_hang_on_stop{false};
std::atomic<bool> g_stopping{false};
std::atomic<int> g_stop_delay_ms{0};
std::atomic<int> g_online{0};
std::atomic<int> g_max{20};
std::atomic<bool> g_rcon_prelude{false};
std::string g_version = "1.21.1";

[[noreturn]] void finish(int code) {
  std::lock_guard lock(g_out);
  if (g_log) std::fflush(g_log);
  ::_exit(code);
}

void write_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader is gone; a real server goes on too
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string stamp() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - g_start).count();
  secs += 12 * 3600;
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%02lld:%02lld:%02lld]", static_cast<long long>(secs / 3600 % 24),
                static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
  return buf;
}

std::string log_line(std::string_view level, std::string_view text,
                     std::string_view thread = "Server thread") {
  std::string line = stamp();
  line += " [";
  line += thread;
  line += "/";
  line += level;
  line += "]: ";
  line += text;
  line += "\n";
  return line;
}

void emit_log(std::string_view level, std::string_view text,
              std::string_view thread = "Server thread") {
  std::string line = log_line(level, text, thread);
  std::lock_guard lock(g_out);
  write_fd(1, line);
  if (g_log) {
    std::fwrite(line.data(), 1, line.size(), g_log);
    std::fflush(g_log);
  }
}

void info(std::string_view text) { emit_log("INFO", text); }

// Text with \e, \xHH, \t, \r, \n and \\ resolved.
std::string unescape_print(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    char e = text[++i];
    if (e == 'e') out.push_back('\x1b');
    else if (e == 't') out.push_back('\t');
    else if (e == 'r') out.push_back('\r');
    else if (e == 'n') out.push_back('\n');
    else if (e == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
             std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else out.push_back(e);
  }
  return out;
}

// Java properties escapes, enough for passwords.
std::string unescape_property(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      if (text[i] != '\\') out.push_back(text[i]);
      continue;
    }
    char e = text[++i];
    if (e == 't') out.push_back('\t');
    else if (e == 'n') out.push_back('\n');
    else if (e == 'r') out.push_back('\r');
    else if (e == 'f') out.push_back('\f');
    else out.push_back(e);
  }
  return out;
}

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::map<std::string, std::string> read_properties() {
  std::map<std::string, std::string> props;
  std::ifstream in("server.properties");
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    props[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return props;
}

int property_int(const std::map<std::string, std::string>& props, const std::string& key,
                 int fallback) {
  auto it = props.find(key);
  if (it == props.end()) return fallback;
  try {
    return std::stoi(it->second);
  } catch (...) {
    return fallback;
  }
}

// ---- stop and crash ----

void stop_server(int code) {
  if (g_stopping.exchange(true)) return;
  info("Stopping server");
  info("Saving players");
  info("Saving worlds");
  info("Saving chunks for level 'ServerLevel[world]'/minecraft:overworld");
  info("ThreadedAnvilChunkStorage (world): All chunks are saved");
  info("ThreadedAnvilChunkStorage: All dimensions are saved");
  std::this_thread::sleep_for(std::chrono::milliseconds(g_stop_delay_ms.load()));
  finish(code);
}

void crash(int code) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char name[64];
  std::strftime(name, sizeof name, "crash-%Y-%m-%d_%H.%M.%S-server.txt", &tm);
  fs::create_directories("crash-reports");
  fs::path report = fs::absolute(fs::path("crash-reports") / name);
  write_file(report,
             "---- Minecraft Crash Report ----\n"
             "// Surprise! Haha. Well, this is awkward.\n\n"
             "Description: Exception in server tick loop\n\n"
             "java.lang.IllegalStateException: Fake crash\n"
             "\tat net.minecraft.server.MinecraftServer.tickServer(MinecraftServer.java:1000)\n");
  {
    std::lock_guard lock(g_out);
    std::string text = log_line("ERROR", "Encountered an unexpected exception") +
                       "java.lang.IllegalStateException: Fake crash\n"
                       "\tat net.minecraft.server.MinecraftServer.tickServer(MinecraftServer.java:1000)\n"
                       "\tat java.base/java.lang.Thread.run(Thread.java:1583)\n" +
                       log_line("ERROR", "This crash report has been saved to: " + report.string());
    write_fd(1, text);
    if (g_log) std::fwrite(text.data(), 1, text.size(), g_log);
  }
  finish(code);
}

// ---- console commands ----

struct Answer {
  std::vector<std::string> lines;
  enum class Then { Nothing, Stop, Crash } then = Then::Nothing;
};

Answer run_command(const std::string& command) {
  Answer a;
  std::string word = command.substr(0, command.find(' '));
  std::string rest = command.size() > word.size() ? command.substr(word.size() + 1) : "";
  if (command.empty()) return a;
  if (command == "stop") {
    if (g_hang_on_stop) return a;
    a.lines.push_back("Stopping the server");
    a.then = Answer::Then::Stop;
  } else if (command == "list") {
    a.lines.push_back("There are " + std::to_string(g_online.load()) + " of a max of " +
                      std::to_string(g_max.load()) + " players online: ");
  } else if (command == "tps") {
    a.lines.push_back("TPS from last 1m, 5m, 15m: 20.0, 20.0, 20.0");
  } else if (word == "echo") {
    a.lines.push_back(rest);
  } else if (word == "lines") {
    int n = std::atoi(rest.c_str());
    for (int i = 1; i <= n; ++i)
      a.lines.push_back("Line " + std::to_string(i) + " of " + std::to_string(n));
  } else if (command == "crash") {
    a.then = Answer::Then::Crash;
  } else if (word == "join" && !rest.empty()) {
    ++g_online;
    a.lines.push_back(rest + " joined the game");
  } else {
    a.lines.push_back("Unknown or incomplete command, see below for error");
    a.lines.push_back(command + "<--[HERE]");
  }
  return a;
}

void follow(const Answer& a) {
  if (a.then == Answer::Then::Stop) stop_server(0);
  if (a.then == Answer::Then::Crash) crash(1);
}

void open_commands() {
  std::lock_guard lock(g_state);
  g_commands_open = true;
  g_commands_cv.notify_all();
}

void wait_for_commands() {
  std::unique_lock lock(g_state);
  g_commands_cv.wait(lock, [] { return g_commands_open; });
}

void stdin_loop() {
  int record = ::open("fake-stdin.txt", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  std::string pending;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the console closed; the server goes on, as a real one does
    if (record >= 0) write_fd(record, std::string_view(buf, static_cast<size_t>(n)));
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      wait_for_commands();
      Answer a = run_command(trim(line));
      for (const auto& l : a.lines) info(l);
      follow(a);
    }
  }
}

// Stops on SIGTERM like the JVM's shutdown hook; ignores it when hanging.
void signal_loop(sigset_t set) {
  while (true) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (g_hang_on_stop) continue;
    stop_server(128 + sig);
  }
}

// ---- network ----

int listen_on(int port, const char* port_file) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    emit_log("WARN", "**** FAILED TO BIND TO PORT!");
    finish(1);
  }
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  if (port == 0) write_file(port_file, std::to_string(ntohs(a.sin_port)) + "\n");
  return fd;
}

bool read_exact(int fd, char* out, size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::optional<int32_t> read_varint(int fd, std::string* raw) {
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    char b;
    if (!read_exact(fd, &b, 1)) return std::nullopt;
    if (raw) raw->push_back(b);
    value |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) return static_cast<int32_t>(value);
  }
  return std::nullopt;
}

void put_varint(std::string& out, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// A frame: VarInt length, then that many bytes.
std::optional<std::string> read_frame(int fd, std::string* raw) {
  auto length = read_varint(fd, raw);
  if (!length || *length < 1 || *length > 65536) return std::nullopt;
  std::string body(static_cast<size_t>(*length), '\0');
  if (!read_exact(fd, body.data(), body.size())) return std::nullopt;
  if (raw) *raw += body;
  return body;
}

void serve_ping_client(int fd) {
  std::string raw;
  auto handshake = read_frame(fd, &raw);
  // The handshake ends with the next state; 1 asks for the status.
  if (handshake && !handshake->empty() && handshake->front() == 0 && handshake->back() == 1) {
    auto request = read_frame(fd, &raw);
    write_file("fake-ping-received.bin", raw);
    if (request && *request == std::string(1, '\0')) {
      std::string json = "{\"version\":{\"name\":\"" + g_version +
                         "\",\"protocol\":767},\"players\":{\"max\":" + std::to_string(g_max.load()) +
                         ",\"online\":" + std::to_string(g_online.load()) +
                         "},\"description\":{\"text\":\"A Minecraft Server\"},"
                         "\"enforcesSecureChat\":false}";
      std::string packet;
      put_varint(packet, 0);
      put_varint(packet, static_cast<int32_t>(json.size()));
      packet += json;
      std::string framed;
      put_varint(framed, static_cast<int32_t>(packet.size()));
      framed += packet;
      write_fd(fd, framed);
      // A client that measures latency sends a ping (id 1, 8 bytes); echo it.
      if (auto ping = read_frame(fd, nullptr); ping && ping->size() == 9 && ping->front() == 1) {
        std::string pong;
        put_varint(pong, 9);
        pong += *ping;
        write_fd(fd, pong);
      }
    }
  }
  ::close(fd);
}

void ping_loop(int listener) {
  while (true) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread(serve_ping_client, fd).detach();
  }
}

void put_le32(std::string& out, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

int32_t get_le32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<int32_t>(v);
}

void send_rcon(int fd, int32_t id, int32_t type, std::string_view body) {
  std::string out;
  put_le32(out, static_cast<int32_t>(body.size() + 10));
  put_le32(out, id);
  put_le32(out, type);
  out += body;
  out.append(2, '\0');
  write_fd(fd, out);
}

void serve_rcon_client(int fd, std::string password) {
  bool authed = false;
  while (true) {
    char head[4];
    if (!read_exact(fd, head, 4)) break;
    int32_t length = get_le32(head);
    if (length < 10 || length > 65536) break;
    std::string packet(static_cast<size_t>(length), '\0');
    if (!read_exact(fd, packet.data(), packet.size())) break;
    int32_t id = get_le32(packet.data());
    int32_t type = get_le32(packet.data() + 4);
    std::string body = packet.substr(8, packet.size() - 10);
    if (type == 3) {
      authed = body == password;
      if (g_rcon_prelude) send_rcon(fd, id, 0, "");
      send_rcon(fd, authed ? id : -1, 2, "");
    } else if (type == 2 && authed) {
      wait_for_commands();
      Answer a = run_command(body);
      std::string text;
      for (size_t i = 0; i < a.lines.size(); ++i) text += (i ? "\n" : "") + a.lines[i];
      // Parts of at most 4096 bytes, cut between characters.
      size_t at = 0;
      do {
        size_t end = std::min(text.size(), at + 4096);
        while (end < text.size() && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
          --end;
        send_rcon(fd, id, 0, std::string_view(text).substr(at, end - at));
        at = end;
      } while (at < text.size());
      follow(a);
    } else {
      send_rcon(fd, -1, 2, "");
    }
  }
  ::close(fd);
}

void rcon_loop(int listener, std::string password) {
  while (true) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread(serve_rcon_client, fd, password).detach();
  }
}

// ---- scenario ----

// A `sleep` that outlives this process: in its process group with no
// streams, or (`helper`) in a session of its own holding the streams.
void spawn_grandchild(int seconds, bool helper) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!helper)
    for (int fd = 0; fd < 3; ++fd)
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, term;
  sigemptyset(&none);
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigaddset(&term, SIGINT);
  sigaddset(&term, SIGHUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &term);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | (helper ? POSIX_SPAWN_SETSID : 0));
  std::string secs = std::to_string(seconds);
  char* argv[] = {const_cast<char*>("sleep"), secs.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "sleep", &actions, &attr, argv, environ) == 0)
    write_file(helper ? "fake-helper-pid.txt" : "fake-grandchild-pid.txt", std::to_string(pid) + "\n");
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
}

void spin(int seconds) {
  using clock = std::chrono::steady_clock;
  auto end = clock::now() + std::chrono::seconds(seconds);
  volatile unsigned long sink = 0;
  for (int step = 0; clock::now() < end; ++step) {
    // busy for 10 to 50 ms of each 100 ms, a share of its own each second
    int busy_ms = 10 + 10 * ((step / 10) % 5);
    auto busy_until = clock::now() + std::chrono::milliseconds(busy_ms);
    while (clock::now() < busy_until) sink = sink + 1;
    std::this_thread::sleep_until(busy_until + std::chrono::milliseconds(100 - busy_ms));
  }
}

void boot(const std::string& version) {
  if (!version.empty()) g_version = version;
  auto props = read_properties();
  info("Starting minecraft server version " + g_version);
  info("Loading properties");
  info("Default game type: SURVIVAL");
  info("Generating keypair");
  info("Starting Minecraft server on *:" + std::to_string(property_int(props, "server-port", 25565)));
  info("Using epoll channel type");
  info("Preparing level \"world\"");
  info("Preparing start region for dimension minecraft:overworld");
}

void flood(long count) {
  std::string head = stamp() + " [Server thread/INFO]: Flood line ";
  std::string tail = " of " + std::to_string(count) + "\n";
  std::string chunk;
  chunk.reserve(1 << 17);
  std::lock_guard lock(g_out);
  auto put = [&](bool last) {
    if (chunk.size() < (1 << 16) && !last) return;
    write_fd(1, chunk);
    if (g_log) std::fwrite(chunk.data(), 1, chunk.size(), g_log);
    chunk.clear();
  };
  for (long i = 1; i <= count; ++i) {
    chunk += head;
    chunk += std::to_string(i);
    chunk += tail;
    put(false);
  }
  put(true);
  if (g_log) std::fflush(g_log);
}

std::vector<std::string> load_scenario() {
  std::string path;
  if (const char* env = std::getenv("FAKE_SCENARIO"); env && *env) path = env;
  else if (fs::exists("fake-scenario.txt")) path = "fake-scenario.txt";
  if (path.empty()) return {"boot", "done"};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fake-java: cannot read scenario %s\n", path.c_str());
    std::exit(2);
  }
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    lines.push_back(line.substr(line.find_first_not_of(" \t")));
  }
  return lines;
}

void run_directive(const std::string& line) {
  std::string word = line.substr(0, line.find(' '));
  std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
  std::istringstream args(rest);
  if (word == "boot") {
    boot(trim(rest));
  } else if (word == "done") {
    std::string secs = trim(rest).empty() ? "1.234" : trim(rest);
    info("Time elapsed: 1234 ms");
    info("Done (" + secs + "s)! For help, type \"help\"");
    open_commands();
  } else if (word == "info" || word == "warn" || word == "error") {
    std::string level = word == "info" ? "INFO" : word == "warn" ? "WARN" : "ERROR";
    emit_log(level, rest);
  } else if (word == "print" || word == "eprint") {
    std::string text = unescape_print(rest) + "\n";
    std::lock_guard lock(g_out);
    write_fd(word == "print" ? 1 : 2, text);
  } else if (word == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(rest.c_str())));
  } else if (word == "flood") {
    flood(std::atol(rest.c_str()));
  } else if (word == "crash") {
    crash(trim(rest).empty() ? 1 : std::atoi(rest.c_str()));
  } else if (word == "exit") {
    finish(std::atoi(rest.c_str()));
  } else if (word == "players") {
    int online = 0, max = 20;
    args >> online >> max;
    g_online = online;
    g_max = max;
  } else if (word == "hang-on-stop") {
    g_hang_on_stop = true;
  } else if (word == "stop-delay") {
    g_stop_delay_ms = std::atoi(rest.c_str());
  } else if (word == "spin") {
    std::thread(spin, std::atoi(rest.c_str())).detach();
  } else if (word == "grandchild" || word == "helper") {
    spawn_grandchild(trim(rest).empty() ? 300 : std::atoi(rest.c_str()), word == "helper");
  } else if (word == "ping") {
    int port = trim(rest).empty() ? property_int(read_properties(), "server-port", 25565)
                                  : std::atoi(rest.c_str());
    std::thread(ping_loop, listen_on(port, "fake-ping-port.txt")).detach();
  } else if (word == "rcon") {
    auto props = read_properties();
    int port = property_int(props, "rcon.port", 25575);
    std::string password = unescape_property(props["rcon.password"]);
    std::string port_text;
    if (args >> port_text) {
      port = std::atoi(port_text.c_str());
      std::string pw;
      std::getline(args >> std::ws, pw);
      password = pw;
    }
    int listener = listen_on(port, "fake-rcon-port.txt");
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    info("RCON running on 0.0.0.0:" + std::to_string(ntohs(a.sin_port)));
    std::thread(rcon_loop, listener, password).detach();
  } else if (word == "rcon-prelude") {
    g_rcon_prelude = true;
  } else if (word == "console") {
    open_commands();
  } else if (word == "lock") {
    int fd = ::open(trim(rest).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) {
      std::fprintf(stderr, "fake-java: cannot lock %s\n", rest.c_str());
      finish(2);
    }
  } else if (word == "lifetime") {
    // read before anything runs; see main
  } else {
    std::fprintf(stderr, "fake-java: unknown directive: %s\n", line.c_str());
    finish(2);
  }
}

std::string java_version(const char* argv0) {
  if (const char* env = std::getenv("FAKE_JAVA_VERSION"); env && *env) return env;
  std::string self = argv0;
  if (self.find('/') != std::string::npos) {
    std::ifstream in(fs::path(self).parent_path() / "fake-java-version.txt");
    std::string line;
    if (std::getline(in, line) && !trim(line).empty()) return trim(line);
  }
  return "21.0.2";
}

// What the real launcher refuses before any Java code runs.
void check_launcher_files(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '@' && !fs::is_regular_file(arg.substr(1))) {
      std::fprintf(stderr, "Error: could not open `%s'\n", arg.c_str() + 1);
      std::exit(1);
    }
    if (arg == "-jar") {
      if (i + 1 >= argc || !fs::is_regular_file(argv[i + 1])) {
        std::fprintf(stderr, "Error: Unable to access jarfile %s\n", i + 1 < argc ? argv[i + 1] : "");
        std::exit(1);
      }
      return;  // what follows the jar belongs to the server
    }
  }
}

}  // namespace

// The descriptors open now, before this program opens any of its own.
std::string inherited_descriptors() {
  std::vector<int> open;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      int fd = std::atoi(entry->d_name);
      if (fd != ::dirfd(dir)) open.push_back(fd);
    }
    ::closedir(dir);
  }
  std::sort(open.begin(), open.end());
  std::string text;
  for (int fd : open) text += (text.empty() ? "" : " ") + std::to_string(fd);
  return text + "\n";
}

int main(int argc, char** argv) {
  if (!fake_jvm_loaded()) return 2;
  std::string descriptors = inherited_descriptors();
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "-version") {
      std::string v = java_version(argv[0]);
      std::fprintf(stderr,
                   "openjdk version \"%s\" 2024-01-16\n"
                   "OpenJDK Runtime Environment (build %s+13-Debian-2)\n"
                   "OpenJDK 64-Bit Server VM (build %s+13-Debian-2, mixed mode, sharing)\n",
                   v.c_str(), v.c_str(), v.c_str());
      return 0;
    }
  }

  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + "\n";
  write_file("fake-java-argv.txt", args);
  write_file("fake-java-fds.txt", descriptors);  // before the pid, which tests wait for
  write_file("fake-java-pid.txt",
             std::to_string(::getpid()) + " " + std::to_string(::getpgrp()) + "\n");
  check_launcher_files(argc, argv);
  std::vector<std::string> scenario = load_scenario();

  ::signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(signal_loop, signals).detach();

  long lifetime = 600;
  for (const auto& line : scenario)
    if (line.rfind("lifetime ", 0) == 0) lifetime = std::atol(line.c_str() + 9);
  std::thread([lifetime] {
    std::this_thread::sleep_for(std::chrono::seconds(lifetime));
    finish(0);
  }).detach();

  fs::create_directories("logs");
  g_log = std::fopen("logs/latest.log", "we");
  std::thread(stdin_loop).detach();

  for (const auto& line : scenario) run_directive(line);
  open_commands();
  while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}
