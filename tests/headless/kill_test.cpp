// The program killed with SIGKILL while it saves: the settings file must always be a
// whole JSON object holding one complete state, never a mix or an empty file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/temp_dir.h"

namespace pg {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Every save of `payload` is one value N repeated: a torn or mixed write shows as
// parts that differ, or as text that does not parse.
std::string payload(int64_t n) {
  std::string s;
  for (int i = 0; i < 400; ++i) s += std::to_string(n) + "|";
  return s;
}

std::optional<int64_t> payloadValue(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string s = v.get<std::string>();
  const auto bar = s.find('|');
  if (bar == std::string::npos) return std::nullopt;
  const int64_t n = std::stoll(s.substr(0, bar));
  if (s != payload(n)) return std::nullopt;
  return n;
}

// Saves without pause: settings, mode changes through the menu and the garden growing
// in mushroom mode (no screens, so no scene and no drawing).
std::string script(int64_t from) {
  std::ostringstream out;
  out << "set gardenTimeScale 60\nstart\nmenu mushroom\n";
  for (int64_t n = from + 1; n <= from + 4000; ++n) {
    out << "set payload \"" << payload(n) << "\"\n";
    if (n % 5 == 0) out << "advance 20\nopen-menu\nmenu harvest\nmenu mist\n";
    if (n % 17 == 0) out << "menu off\nmenu bamboo\nadvance 20\nmenu digShoots\nmenu mushroom\n";
  }
  return out.str();
}

json readJson(const fs::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return json::parse(text, nullptr, false);
}

int runs() {
  const char* v = std::getenv("PG_KILL_RUNS");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 100;
}

TEST(KillNine, TheSettingsFileIsAlwaysOneWholeState) {
  testing::TempDir dir;
  const fs::path program = fs::path(PG_BINARY_DIR) / "pellory-garden";
  ASSERT_TRUE(fs::exists(program));
  const fs::path file = dir / "settings" / "defaults.json";
  fs::create_directories(file.parent_path());
  { std::ofstream(file) << json{{"payload", payload(0)}, {"keep", "me"}}.dump() << "\n"; }
  std::mt19937 random(std::random_device{}());
  int64_t before = 0;
  int killedMidRun = 0;

  for (int run = 0; run < runs(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const fs::path scriptFile = dir / "script.txt";
    { std::ofstream(scriptFile) << script(before); }
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, file.parent_path().c_str(), IN_MOVED_TO), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(program.c_str(), program.c_str(), "headless", "--script", scriptFile.c_str(),
              "--defaults", file.c_str(), "--out", dir.path().c_str(), nullptr);
      ::_exit(127);
    }
    // Let a random number of saves land, then kill at a random point after the last.
    const int saves = std::uniform_int_distribution<int>(1, 40)(random);
    int seen = 0;
    while (seen < saves) {
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) break;  // bounded: a hung child fails below
      char buf[4096];
      const ssize_t n = ::read(watch, buf, sizeof buf);
      for (ssize_t i = 0; i < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
        if (e->len > 0 && std::string(e->name) == file.filename().string()) ++seen;
        i += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    for (volatile int spin = std::uniform_int_distribution<int>(0, 200000)(random); spin > 0;)
      spin = spin - 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(watch);
    EXPECT_EQ(seen, saves) << "the program stopped saving";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killedMidRun;

    std::string text;
    const json state = readJson(file, text);
    ASSERT_FALSE(text.empty()) << "an empty settings file";
    ASSERT_TRUE(state.is_object()) << "not one whole JSON object:\n" << text.substr(0, 400);
    const auto now = payloadValue(state["payload"]);
    ASSERT_TRUE(now) << "a mixed payload";
    EXPECT_GE(*now, before) << "an older state than the one before the run";
    EXPECT_EQ(state.value("keep", ""), "me") << "a key of the state before went missing";
    if (state.contains("garden3")) {
      EXPECT_TRUE(json::parse(state["garden3"].get<std::string>(), nullptr, false).is_object());
    }
    before = *now;
    // A crash leaves the temporary file of the save in flight; it is not the settings.
    for (const auto& e : fs::directory_iterator(file.parent_path()))
      if (e.path() != file) fs::remove(e.path());
  }
  EXPECT_GT(killedMidRun, runs() / 2) << "most kills should land while the program runs";
  EXPECT_GT(before, 0);
}

}  // namespace
}  // namespace pg
