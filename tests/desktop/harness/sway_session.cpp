/*
 * Runs a headless sway session with its own D-Bus daemon, folders and environment, and lets a test
 * start programs in it, take screenshots, add outputs and click. The constructor makes the
 * folders, chooses the account, then starts the bus and after it sway; a failure there ends in
 * error_, while later calls mostly report through lastError_. Programs are started through
 * optionsFor, which applies the session's account and a closed environment. Queries and commands
 * to sway go through swaymsg, while clicks use a VirtualPointer connected straight to the Wayland
 * socket.
 */
#include "desktop/harness/sway_session.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace pg::testing {

namespace fs = std::filesystem;

namespace {

// What the session's programs keep from the test's environment: where programs
// are, the locale, how the sanitizers and Mesa behave.
constexpr const char* kPassedOn[] = {"PATH",
                                     "LANG",
                                     "LC_ALL",
                                     "LANGUAGE",
                                     "TZ",
                                     "ASAN_OPTIONS",
                                     "UBSAN_OPTIONS",
                                     "TSAN_OPTIONS",
                                     "LSAN_OPTIONS",
                                     "GALLIUM_DRIVER",
                                     "LIBGL_ALWAYS_SOFTWARE"};

// The end of a log is where the reason for a failure usually stands. A 5000-byte file gives "..."
// and its last 3000 bytes; a file that cannot be read gives an empty string.
std::string tail(const fs::path& file, size_t bytes = 3000) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return text.size() > bytes ? "..." + text.substr(text.size() - bytes) : text;
}

// Works on links themselves and not their targets: lchown changes the link, and symlink_status
// keeps a link to a folder from being walked. It stops at the first entry it cannot change.
void chownTree(const fs::path& path, const Credentials& user) {
  std::error_code ec;
  if (lchown(path.c_str(), user.uid, user.gid) != 0) return;
  if (!fs::is_directory(fs::symlink_status(path, ec))) return;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (lchown(it->path().c_str(), user.uid, user.gid) != 0) return;
}

}  // namespace

// Names what is missing as a list such as "grim, foot"; empty means that all were found.
std::string SwaySession::missingPrograms() {
  std::string missing;
  for (const char* program : {"sway", "swaymsg", "grim", "foot", "dbus-daemon"})
    if (!haveProgram(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
  return missing;
}

SwaySession::SwaySession(Options options) {
  // Under /tmp rather than TMPDIR: the session's account must be able to reach it.
  std::string pattern = "/tmp/pg-wayland-XXXXXX";
  // mkdtemp writes the real name over the X's in `pattern`, which is why root_ is taken from it
  // afterwards.
  if (!mkdtemp(pattern.data())) {
    fail("no folder for the session under /tmp");
    return;
  }
  root_ = pattern;
  // mkdtemp leaves the folder open to its owner alone; the session's account must be able to pass
  // through it to reach home, runtime and bin.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  home_ = root_ / "home";
  runtime_ = root_ / "runtime";
  bin_ = root_ / "bin";
  swayLog_ = root_ / "sway.log";
  for (const char* d : {"home/config", "home/data", "home/cache", "home/state", "runtime", "bin"})
    fs::create_directories(root_ / d);
  // Programs expect XDG_RUNTIME_DIR to belong to their user and to be closed to others, so it gets
  // 0700 here and its owner further down.
  fs::permissions(runtime_, fs::perms::owner_all);
  fs::permissions(bin_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);

  // sway refuses to run as root: as root, everything runs as an account of its own.
  if (geteuid() == 0) {
    user_ = Credentials::of(kUser);
    if (!user_) {
      const Finished made = runToEnd({"useradd", "--system", "--no-create-home", "--home-dir",
                                      "/nonexistent", "--shell", "/usr/sbin/nologin", kUser});
      // Whether the account exists now decides, not useradd's exit status: another test may have
      // created it in the meantime.
      user_ = Credentials::of(kUser);
      if (!user_) {
        fail("could not make the account " + std::string(kUser) + ": " + made.err);
        return;
      }
    }
    // The account owns just the folders it writes to. The rest of root_ stays with the test, whose
    // files there the account merely reads.
    chownTree(home_, *user_);
    chownTree(runtime_, *user_);
  }

  for (const char* name : kPassedOn)
    if (const char* v = std::getenv(name)) passedOn_[name] = v;
  // The session's programs inherit nothing, so without an entry here they would have no PATH at
  // all.
  if (!passedOn_.count("PATH")) passedOn_["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  // The sanitizers' suppressions may sit where the account cannot read them: copies.
  for (const char* options : {"LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    auto it = passedOn_.find(options);
    // Without a separate account the programs run as the test itself and can read the files where
    // they are.
    if (it == passedOn_.end() || !user_) continue;
    std::string rewritten;
    std::istringstream parts(it->second);
    std::string part;
    while (std::getline(parts, part, ':')) {
      // rfind with position 0 is a "starts with" test, and 13 is the length of "suppressions=".
      // The first four letters of the variable name the copy, LSAN.supp or TSAN.supp, so the two
      // do not overwrite each other. If copying fails, the original path stays.
      if (part.rfind("suppressions=", 0) == 0) {
        const fs::path copy = bin_ / (std::string(options, 4) + ".supp");
        std::error_code ec;
        fs::copy_file(part.substr(13), copy, fs::copy_options::overwrite_existing, ec);
        if (!ec) part = "suppressions=" + copy.string();
      }
      // Puts the options back together: "suppressions=/a/l.supp:verbosity=1" keeps its second part
      // and has just the path in the first replaced.
      rewritten += (rewritten.empty() ? "" : ":") + part;
    }
    it->second = rewritten;
  }

  // The bus comes first, because sway and what it starts take the bus address from environment().
  if (!startBus()) return;
  startSway(options);
}

// Clients go before what they connect to: the pointer, then sway, then the bus. The folder goes
// last, since the programs have their sockets and logs in it. root_ is empty if it could not be
// made.
SwaySession::~SwaySession() {
  pointer_.reset();
  sway_.reset();
  bus_.reset();
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string SwaySession::fail(const std::string& why) {
  error_ = why;
  // Before sway has been started there is no log, and the message is `why` alone.
  if (!swayLog_.empty() && fs::exists(swayLog_)) error_ += "\nsway's log:\n" + tail(swayLog_);
  return error_;
}

std::map<std::string, std::string> SwaySession::environment() const {
  std::map<std::string, std::string> env = passedOn_;
  env["HOME"] = home_.string();
  env["XDG_CONFIG_HOME"] = (home_ / "config").string();
  env["XDG_DATA_HOME"] = (home_ / "data").string();
  env["XDG_CACHE_HOME"] = (home_ / "cache").string();
  env["XDG_STATE_HOME"] = (home_ / "state").string();
  env["XDG_RUNTIME_DIR"] = runtime_.string();
  env["XDG_SESSION_TYPE"] = "wayland";
  // A path fixed in advance: sway puts its control socket there, startSway waits for that file,
  // and swaymsg finds it through the same variable.
  env["SWAYSOCK"] = (runtime_ / "sway.sock").string();
  env["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
  // No accessibility bus here; GTK would warn about it on every start.
  env["NO_AT_BRIDGE"] = "1";
  // Unknown until startSway has found the socket, so sway itself is started without it.
  if (!waylandDisplay_.empty()) env["WAYLAND_DISPLAY"] = waylandDisplay_;
  return env;
}

Child::Options SwaySession::optionsFor(const std::vector<std::string>& argv,
                                       const std::map<std::string, std::string>& env) const {
  Child::Options options;
  options.argv = argv;
  options.env = environment();
  // Applied after the session's own values, so a caller can replace one of them for a single
  // program.
  for (auto& [k, v] : env) options.env[k] = v;
  options.user = user_;
  options.workDir = home_.string();
  // Keeps the test's own display, bus and home from leaking into the session; `env` is then all
  // the program gets.
  options.inheritEnvironment = false;
  return options;
}

std::unique_ptr<Child> SwaySession::start(const std::vector<std::string>& argv,
                                          const std::map<std::string, std::string>& env,
                                          const std::string& logFile) {
  Child::Options options = optionsFor(argv, env);
  options.logFile = logFile;
  return std::make_unique<Child>(std::move(options));
}

Finished SwaySession::run(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env, double seconds) {
  return runToEnd(optionsFor(argv, env), seconds);
}

Finished SwaySession::swaymsg(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"swaymsg"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, {}, 20);
}

bool SwaySession::startBus() {
  const fs::path config = root_ / "bus.conf";
  // Its socket in the runtime folder; the test (root, or the same account) may
  // connect as well as the session's account.
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path="
      << (runtime_ / "bus").string()
      << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow user=\"*\"/>\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
  Child::Options options = optionsFor(
      {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"}, {});
  // stdout carries the address and is piped; stderr still goes to bus.log, which the failure
  // message quotes.
  options.pipeStdout = true;
  options.logFile = (root_ / "bus.log").string();
  bus_ = std::make_unique<Child>(std::move(options));
  if (auto line = bus_->readLine(10)) busAddress_ = *line;
  if (busAddress_.empty()) {
    fail("the session's dbus-daemon did not start: " + tail(root_ / "bus.log"));
    return false;
  }
  return true;
}

bool SwaySession::startSway(const Options& options) {
  const fs::path config = root_ / "sway.conf";
  // No bar and no Xwayland unless the test adds them; later outputs smaller than
  // the first, so each is told by its size.
  std::ofstream(config) << "xwayland disable\n"
                           "output * resolution 1024x600\n"
                           "output HEADLESS-1 resolution "
                        << options.width << "x" << options.height << "\n"
                        << options.extraConfig << "\n";
  // No screen, graphics card or input device is needed: outputs exist in memory, pixman draws in
  // software, and sway starts although it finds no input devices.
  std::map<std::string, std::string> env{
      {"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}};
  sway_ = start({"sway", "--config", config.string()}, env, swayLog_.string());
  const fs::path socket = runtime_ / "sway.sock";
  const bool ready = waitUntil(
      [&] {
        // True also when sway has died, to end the wait at once instead of after 30 seconds. The
        // check after the wait then tells a dead sway from a silent one.
        if (!sway_->running()) return true;
        if (!fs::exists(socket)) return false;
        // The socket file can exist before sway serves it, so an answered request is what counts.
        return swaymsg({"-t", "get_outputs"}).status == 0;
      },
      30);
  if (!ready || !sway_->running()) {
    fail(ready ? "sway ended at its start" : "sway did not answer on its socket");
    return false;
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(runtime_, ec)) {
    const std::string name = entry.path().filename().string();
    // sway chooses the name itself, such as "wayland-1". The lock file beside it,
    // "wayland-1.lock", starts the same way but is no socket.
    if (name.rfind("wayland-", 0) == 0 && entry.is_socket()) waylandDisplay_ = name;
  }
  if (waylandDisplay_.empty()) {
    fail("sway made no Wayland socket in " + runtime_.string());
    return false;
  }
  // The headless backend starts with one output whatever it is told.
  for (int i = 1; i < options.outputs; ++i) {
    if (createOutput().empty()) {
      fail("sway added no output: " + lastError_);
      return false;
    }
  }
  return true;
}

// The account may be unable to reach the folder the program was built in, so it gets a copy in
// bin_. Callers must run the path returned, which is the original when there is no separate
// account or the copy fails.
fs::path SwaySession::installProgram(const fs::path& program) {
  if (!user_) return program;
  const fs::path copy = bin_ / program.filename();
  std::error_code ec;
  // Copied once: a copy that is running cannot be written over.
  fs::copy_file(program, copy, fs::copy_options::update_existing, ec);
  if (ec) return program;
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

// For files the test adds to the session after the constructor has handed over the folders. Does
// nothing when the session runs as the test's own account.
void SwaySession::giveToUser(const fs::path& path) const {
  if (user_) chownTree(path, *user_);
}

std::string SwaySession::screenshot(const fs::path& path, const std::string& output) {
  std::vector<std::string> argv{"grim"};
  // Without an output name grim captures the whole layout.
  if (!output.empty()) argv.insert(argv.end(), {"-o", output});
  argv.push_back("-");  // to us: the account may not write where the test wants it
  const Finished shot = run(argv, {}, 30);
  if (shot.status != 0 || shot.out.empty()) {
    lastError_ = "grim failed (" + std::to_string(shot.status) + "): " + shot.err;
    return "";
  }
  // The image came through a pipe into a string, which may hold zero bytes; binary mode writes
  // them unchanged.
  std::ofstream(path, std::ios::binary) << shot.out;
  return path.string();
}

std::vector<SwaySession::Output> SwaySession::outputs() {
  std::vector<Output> out;
  const Finished f = swaymsg({"-t", "get_outputs", "--raw"});
  // The `false` makes a parse error give a discarded value instead of an exception. That value is
  // not an array, so the check below catches it too.
  const nlohmann::json list = nlohmann::json::parse(f.out, nullptr, false);
  if (f.status != 0 || !list.is_array()) {
    lastError_ = "swaymsg -t get_outputs: " + f.err + f.out;
    return out;
  }
  for (const nlohmann::json& o : list) {
    if (!o.is_object()) continue;
    Output output;
    output.name = o.value("name", "");
    output.active = o.value("active", false);
    if (o.contains("rect") && o["rect"].is_object()) {
      const nlohmann::json& r = o["rect"];
      output.x = r.value("x", 0);
      output.y = r.value("y", 0);
      output.width = r.value("width", 0);
      output.height = r.value("height", 0);
    }
    out.push_back(output);
  }
  return out;
}

// The new output is found by comparison: with HEADLESS-1 known before and HEADLESS-2 active
// afterwards, the result is "HEADLESS-2". The list must therefore be taken before the command is
// sent.
std::string SwaySession::createOutput() {
  std::set<std::string> before;
  for (const Output& o : outputs()) before.insert(o.name);
  const Finished made = swaymsg({"create_output"});
  if (made.status != 0) {
    lastError_ = "swaymsg create_output: " + made.err + made.out;
    return "";
  }
  std::string name;
  // An accepted command does not mean that the output is in use yet, so this waits until it is
  // listed as active. The name stays empty if that takes more than 10 seconds.
  waitUntil(
      [&] {
        for (const Output& o : outputs())
          if (o.active && !before.count(o.name)) name = o.name;
        return !name.empty();
      },
      10);
  return name;
}

bool SwaySession::click(int x, int y, uint32_t button) {
  // Connected at the first click and kept for later ones; stop() drops it.
  if (!pointer_) pointer_ = std::make_unique<VirtualPointer>((runtime_ / waylandDisplay_).string());
  if (!pointer_->ok()) {
    lastError_ = pointer_->error();
    return false;
  }
  // The position is given together with the size of the whole layout, which reaches to the
  // farthest right and bottom edges: outputs 1280 wide at x 0 and 1024 wide at x 1280 make 2304.
  // It is worked out at each click, as outputs may have been added. A width of 0 means none were
  // listed.
  int width = 0, height = 0;
  for (const Output& o : outputs()) {
    width = std::max(width, o.x + o.width);
    height = std::max(height, o.y + o.height);
  }
  if (width == 0 || !pointer_->moveTo(x, y, width, height) || !pointer_->click(button)) {
    lastError_ = "no click: " + pointer_->error();
    return false;
  }
  return true;
}

// Ends sway but leaves the bus and the folders, so logs and files can still be read until the
// destructor runs.
void SwaySession::stop() {
  pointer_.reset();
  if (sway_) sway_->stop(10);
}

bool SwaySession::running() {
  return sway_ && sway_->running();
}

}  // namespace pg::testing
