/*
 * Starts and controls the helper programs of the desktop tests: ordinary children, private D-Bus
 * daemons, D-Bus mocks, and an X server with a window manager. Child forks a program and talks to
 * it over pipes; PrivateBus, DBusMock and XSession are built on it and end their programs by
 * dropping their Child objects. runToEnd has a fork of its own, because it must collect stdout and
 * stderr side by side. Readiness is judged by a printed line or by polling a condition with
 * waitUntil, which needs a QCoreApplication. An XSession needs its server up before monitors can
 * be set or a window manager started.
 */
#include "desktop/harness/session_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace pg::testing {
namespace {

// Waits for `pid` to end, at most `seconds`, without sleeping: poll on a pidfd.
bool waitForExit(pid_t pid, double seconds, int* status) {
  // A pidfd turns readable when its process ends, so poll works as a wait with a time limit. If
  // the pidfd cannot be had there is no wait, just the check below.
  int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, int(seconds * 1000));
    close(fd);
  }
  // WNOHANG gives 0 while the process still runs, so false means "not ended" and leaves `status`
  // unset. On true the process has been reaped, and its pid must not be waited for or signalled
  // again.
  return waitpid(pid, status, WNOHANG) == pid;
}

}  // namespace

std::string sourcePath(const std::string& relative) {
  return std::string(PG_SOURCE_DIR) + "/" + relative;
}

namespace {

// The program's full path from PATH (or as given when it holds a slash).
std::string resolve(const std::string& program) {
  // execve does no PATH search of its own, so it is done here, on the test's PATH and not on one
  // given in a child's options.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The `<=` makes sure the last piece is tried. For "/usr/bin:/bin" (13 characters) the pieces
  // start at 0 and 9; after the second, start becomes 14 and the loop ends.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    const std::string candidate = p.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // Not found: the bare name goes to execve, which takes it relative to the working folder. Unless
  // such a program is there, the child ends with 127.
  return program;
}

}  // namespace

namespace {

// What a child's environment holds, as "KEY=value" strings.
std::vector<std::string> environmentOf(const Child::Options& options) {
  // A map, so that an entry of options.env replaces an inherited one of the same name instead of
  // standing beside it.
  std::map<std::string, std::string> env;
  if (options.inheritEnvironment) {
    for (char** e = environ; *e; ++e) {
      // The split is at the first '=', so a value may itself contain '='.
      const char* eq = std::strchr(*e, '=');
      if (eq) env[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
  }
  for (auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> strings;
  for (auto& [k, v] : env) strings.push_back(k + "=" + v);
  return strings;
}

// The pointers borrow the strings' own storage: `strings` must outlive the result and stay
// unchanged until execve. The closing null is how execve finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In the forked child, before exec: the account, then the parent-death signal
// (a change of account clears it), then the folder. Async-signal-safe calls only.
void becomeChild(const Child::Options& options, pid_t parent) {
  // Groups go first and the user id last: once setuid has given up root, the process may no longer
  // change its groups. A failure ends the child with 126 rather than running the program under the
  // wrong account.
  if (options.user) {
    const Credentials& c = *options.user;
    if (setgroups(c.groups.size(), c.groups.data()) != 0 || setgid(c.gid) != 0 ||
        setuid(c.uid) != 0)
      _exit(126);
  }
  // The child dies with the test, even when the test crashes.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died between fork and prctl, its death signal would never come. The child has
  // another parent by then, which this comparison notices.
  if (getppid() != parent) _exit(127);
  // After the change of account, so it is the account's own rights that decide whether the folder
  // can be entered.
  if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
}

// Folds both kinds of ending into one number: exit(3) gives 3, death by SIGKILL gives -9.
int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return -WTERMSIG(waitStatus);
  return -1;
}

}  // namespace

std::optional<Credentials> Credentials::of(const std::string& user) {
  const passwd* pw = getpwnam(user.c_str());
  if (!pw) return std::nullopt;
  Credentials c{pw->pw_uid, pw->pw_gid, {}};
  // Room for 32 groups at first. When that is too little, getgrouplist returns a negative number
  // and puts the needed size in `count`, so an account in 40 groups gets a second call with 40
  // places. The last resize cuts the list to what was filled in, say from 32 down to 3.
  int count = 32;
  c.groups.resize(size_t(count));
  if (getgrouplist(user.c_str(), pw->pw_gid, c.groups.data(), &count) < 0) {
    c.groups.resize(size_t(count));
    getgrouplist(user.c_str(), pw->pw_gid, c.groups.data(), &count);
  }
  c.groups.resize(size_t(count));
  return c;
}

// All strings and pointer lists are made before the fork, because the child may not allocate
// memory after it: another thread could have held the allocator's lock at that moment. `options`
// is a copy, so argv can point into it.
Child::Child(Options options) {
  std::vector<std::string> envStrings = environmentOf(options);
  std::vector<char*> envp = pointersTo(envStrings);
  std::vector<char*> argv = pointersTo(options.argv);
  const std::string program = resolve(options.argv.at(0));
  const std::string log = options.logFile.empty() ? "/dev/null" : options.logFile;

  // An end that stays -1 means "not piped", both in the child and in the parent. O_CLOEXEC keeps
  // the pipes out of programs started later; an inherited write end would hold off the end of file
  // for the reader. Returning early leaves pid_ at -1, so started() is false.
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  if (options.pipeStdin && pipe2(inPipe, O_CLOEXEC) != 0) return;
  if (options.pipeStdout && pipe2(outPipe, O_CLOEXEC) != 0) return;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    setpgid(0, 0);
    const int nul = open("/dev/null", O_RDONLY);
    dup2(inPipe[0] >= 0 ? inPipe[0] : nul, 0);
    // Opened even when stdout is piped, since stderr goes here in either case. O_APPEND adds to an
    // existing log and lets stdout and stderr share it without overwriting one another.
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(outPipe[1] >= 0 ? outPipe[1] : logFd, 1);
    dup2(logFd, 2);
    becomeChild(options, parent);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid > 0) pid_ = pid;
  // The parent gives up the child's ends. If it kept the write end of the output pipe, readLine
  // would not see the end of file when the child exits.
  if (inPipe[0] >= 0) {
    close(inPipe[0]);
    in_ = inPipe[1];
  }
  if (outPipe[1] >= 0) {
    close(outPipe[1]);
    out_ = outPipe[0];
  }
}

Child::~Child() {
  stop();
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

// Not a mere query: it reaps a child that has ended and records its exit status. pid_ is then
// cleared, because the kernel may give the number to another process, which stop() would otherwise
// signal.
bool Child::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exitStatus_ = statusOf(status);
    pid_ = -1;
    return false;
  }
  return true;
}

bool Child::stop(double seconds) {
  if (pid_ <= 0) return true;
  kill(pid_, SIGTERM);
  int status = 0;
  bool ended = waitForExit(pid_, seconds, &status);
  if (!ended) {
    // SIGKILL cannot be caught or ignored, so the wait that follows may block without a limit. It
    // also reaps the child.
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  exitStatus_ = statusOf(status);
  pid_ = -1;
  return ended;
}

// One read may bring several lines or part of one; buffer_ holds the surplus between calls. A
// complete line already in it is returned at once, even with `seconds` at 0.
std::optional<std::string> Child::readLine(double seconds) {
  if (out_ < 0) return std::nullopt;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    // The limit covers the whole call: with 2 seconds given and 1.5 spent on a partial line, the
    // next poll waits at most 500 ms.
    const int left = int(seconds * 1000) - int(clock.elapsed());
    if (left <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return std::nullopt;
    char buf[512];
    const ssize_t n = read(out_, buf, sizeof buf);
    // End of file or an error. An unfinished last line stays in buffer_, where readAll picks it
    // up.
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, size_t(n));
  }
}

// The time limit starts afresh with each line, so a program that keeps printing can be read for
// longer than `seconds` in all.
std::string Child::readAll(double seconds) {
  std::string all;
  while (auto line = readLine(seconds)) all += *line + "\n";
  all += buffer_;
  buffer_.clear();
  return all;
}

std::string runAndRead(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env) {
  // In order: no stdin pipe, stdout piped, no log file, which sends stderr to /dev/null. The
  // Child's destructor stops the program if it is still running after the read.
  Child child(Child::Options{argv, env, false, true, ""});
  return child.readAll(10);
}

Finished runToEnd(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env, double seconds) {
  Child::Options options;
  options.argv = argv;
  options.env = env;
  return runToEnd(options, seconds);
}

// Reads both streams in one poll loop: if they were read one after the other, a program filling
// the second pipe would block and never finish the first. `status` starts at -1 and changes only
// when the program exits by itself in time, so early returns report failure.
Finished runToEnd(const Child::Options& options, double seconds) {
  Finished result;
  std::vector<std::string> envStrings = environmentOf(options);
  std::vector<char*> envp = pointersTo(envStrings);
  std::vector<std::string> argvCopy = options.argv;
  std::vector<char*> args = pointersTo(argvCopy);
  const std::string program = resolve(options.argv.at(0));

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    const int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    becomeChild(options, parent);
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  QElapsedTimer clock;
  clock.start();
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && pid > 0) {
    const int left = int(seconds * 1000) - int(clock.elapsed());
    if (left <= 0 || poll(fds, 2, left) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts too: a closed pipe with nothing left in it may report just that, and the
      // read is what shows the end of file.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, size_t(n));
      } else {
        // poll skips entries with a negative descriptor, so a finished stream no longer wakes the
        // loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  if (pid <= 0) return result;
  // Closed streams do not mean the process has ended. It gets what is left of the time, but at
  // least 0.1 s: with a limit of 60 and output closed at 59.95, it has 0.1 s and not 0.05.
  const double left = std::max(0.1, seconds - double(clock.elapsed()) / 1000);
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, int(left * 1000));
    close(fd);
  }
  int status = 0;
  // Too late: it is killed and reaped, status stays -1, and the output gathered so far is still
  // returned.
  if (waitpid(pid, &status, WNOHANG) != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return result;
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool Child::writeLine(const std::string& line) {
  if (in_ < 0) return false;
  const std::string text = line + "\n";
  return write(in_, text.data(), text.size()) == ssize_t(text.size());
}

// The condition runs on this thread, at once and then every 10 ms, while the event loop delivers
// Qt events between checks. A condition that blocks therefore also holds up the deadline.
bool waitUntil(const std::function<bool()>& condition, double seconds) {
  if (condition()) return true;
  QEventLoop loop;
  QTimer check;
  QTimer deadline;
  bool met = false;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (condition()) {
      met = true;
      loop.quit();
    }
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.quit(); });
  check.start(10);
  deadline.setSingleShot(true);
  deadline.start(int(seconds * 1000));
  loop.exec();
  // One last look, for a condition that came true between the final check and the deadline.
  return met || condition();
}

// Unlike resolve, an unset PATH finds nothing here; there is no fallback list.
bool haveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    const std::string candidate = p.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

PrivateBus::PrivateBus() {
  start("test-bus.conf", {});
}

PrivateBus::PrivateBus(const std::map<std::string, std::string>& env) {
  start("session-bus.conf", env);
}

void PrivateBus::start(const std::string& config, const std::map<std::string, std::string>& env) {
  daemon_ = std::make_unique<Child>(Child::Options{
      {"dbus-daemon", "--config-file=" + sourcePath("tests/desktop/harness/" + config), "--nofork",
       "--print-address=1"},
      env,
      false,
      true,
      ""});
  // The daemon prints its address on stdout once it listens, so this line is also the sign that it
  // is ready. Without it address_ stays empty and ok() is false.
  if (auto line = daemon_->readLine(10)) address_ = *line;
}

QDBusConnection PrivateBus::connect(const std::string& name) const {
  return QDBusConnection::connectToBus(QString::fromStdString(address_),
                                       QString::fromStdString(name));
}

DBusMock::DBusMock(const PrivateBus& bus, const std::string& busName, std::vector<std::string> args,
                   bool system) {
  std::vector<std::string> argv{"/usr/bin/python3", "-m", "dbusmock"};
  argv.push_back(system ? "--system" : "--session");
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string var = system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
  process_ =
      std::make_unique<Child>(Child::Options{argv, {{var, bus.address()}}, false, false, ""});
  // Qt hands back the existing connection when a name is used again, so each mock needs a fresh
  // one to be sure of watching its own bus.
  static int serial = 0;
  QDBusConnection c = bus.connect("mock-watch-" + std::to_string(++serial));
  // Ready means that the bus name has an owner. `busName` serves this wait alone: `args` must make
  // the mock take that same name, or the wait runs its 20 seconds and ok() is false.
  ok_ = waitUntil(
      [&] { return c.interface()->isServiceRegistered(QString::fromStdString(busName)).value(); },
      20);
}

std::unique_ptr<DBusMock> DBusMock::fromTemplate(const PrivateBus& bus, const std::string& busName,
                                                 const std::string& templateName, bool system) {
  return std::make_unique<DBusMock>(bus, busName,
                                    std::vector<std::string>{"--template", templateName}, system);
}

XSession::XSession(int width, int height) {
  // With -displayfd the server picks a free display itself and writes its number to descriptor 1,
  // here the pipe, when it is ready: "99" becomes ":99". Tests running side by side thus need not
  // agree on numbers.
  server_ = std::make_unique<Child>(Child::Options{
      {"Xvfb", "-displayfd", "1", "-screen", "0",
       std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
      {},
      false,
      true,
      ""});
  auto line = server_->readLine(20);
  if (!line || line->empty()) return;
  display_ = ":" + *line;
  monitors_ = std::make_unique<Child>(
      Child::Options{{"/usr/bin/python3", sourcePath("tests/desktop/harness/x_monitors.py")},
                     {{"DISPLAY", display_}},
                     true,
                     true,
                     ""});
}

bool XSession::setMonitor(const Monitor& m, bool primary) {
  if (!monitors_) return false;
  // One request line, one reply line. For a primary monitor it reads, for instance, "set DP-1 0 0
  // 1920 1080 primary".
  monitors_->writeLine("set " + m.name + " " + std::to_string(m.x) + " " + std::to_string(m.y) +
                       " " + std::to_string(m.width) + " " + std::to_string(m.height) +
                       (primary ? " primary" : ""));
  auto reply = monitors_->readLine(10);
  return reply && *reply == "ok";
}

bool XSession::deleteMonitor(const std::string& name) {
  if (!monitors_) return false;
  monitors_->writeLine("del " + name);
  auto reply = monitors_->readLine(10);
  return reply && *reply == "ok";
}

bool XSession::setEdid(const std::string& hex) {
  if (!monitors_) return false;
  monitors_->writeLine("edid " + hex);
  auto reply = monitors_->readLine(10);
  return reply && *reply == "ok";
}

std::map<std::string, std::string> XSession::environment() const {
  std::map<std::string, std::string> env{{"DISPLAY", display_},
                                         {"HOME", home_.path().string()},
                                         {"XDG_CONFIG_HOME", (home_.path() / "config").string()},
                                         {"XDG_CACHE_HOME", (home_.path() / "cache").string()},
                                         {"XDG_DATA_HOME", (home_.path() / "data").string()}};
  // Left out until a bus is set, in which case a child that inherits the test's environment keeps
  // the test's own address.
  if (!sessionBus_.empty()) env["DBUS_SESSION_BUS_ADDRESS"] = sessionBus_;
  return env;
}

bool XSession::startWindowManager(const std::string& which, const std::vector<std::string>& given) {
  static const char* const kCheck = "_NET_SUPPORTING_WM_CHECK";
  std::filesystem::create_directories(home_.path() / "config");
  std::vector<std::string> argv{"openbox", "--sm-disable"};
  if (which == "xfwm4") {
    argv = {"xfwm4", "--sm-client-disable", "--compositor=off"};
  } else if (which == "i3") {
    // A configuration of its own, or i3 asks a first-run question in a window.
    const auto config = home_.path() / "config" / "i3-test.conf";
    std::ofstream(config) << "# no bar, no keys: a bare tiling window manager\n"
                             "font pango:DejaVu Sans 8\n";
    argv = {"i3", "-c", config.string()};
  }
  // Replaces the whole command line, while wmName_ still reports `which`.
  if (!given.empty()) argv = given;
  wmName_ = which;
  wm_ = std::make_unique<Child>(Child::Options{argv, environment(), false, false, ""});
  // Ready once its check window names itself.
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // The 0 makes the server create the atom if it does not exist yet, so its value is valid even
  // before the window manager has used it.
  auto atomReply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, uint16_t(std::strlen(kCheck)), kCheck), nullptr);
  const xcb_atom_t check = atomReply ? atomReply->atom : 0;
  std::free(atomReply);
  // Reads one window id from the property; 0 stands for a missing property, a value that is not 4
  // bytes long, or a window that no longer exists.
  auto checkOf = [&](xcb_window_t w) -> xcb_window_t {
    auto* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t v = 0;
    if (r && xcb_get_property_value_length(r) == 4)
      v = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return v;
  };
  bool ready = waitUntil(
      [&] {
        // The root's property names the check window, which must name itself in the same property.
        // The second test rejects an id left on the root by a window manager that has gone.
        const xcb_window_t w = checkOf(root);
        return w != 0 && checkOf(w) == w;
      },
      20);
  // A window manager may name itself before it handles map requests (and drop
  // those that came early): ready once it has put a window of ours on screen.
  if (ready) {
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 40, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    int polls = 0;
    ready = waitUntil(
        [&] {
          auto* a =
              xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
          const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
          std::free(a);
          // The map request goes out at polls 0, 20, 40 and so on, about every 200 ms at 10 ms a
          // poll, because an early one may have been dropped.
          if (!viewable && polls++ % 20 == 0) {
            xcb_map_window(c, probe);
            xcb_flush(c);
          }
          return viewable;
        },
        20);
    xcb_destroy_window(c, probe);
    xcb_flush(c);
  }
  xcb_disconnect(c);
  return ready;
}

// Call this before starting another window manager: the X server lets one client at a time manage
// a screen.
void XSession::stopWindowManager() {
  wm_.reset();
}

}  // namespace pg::testing
