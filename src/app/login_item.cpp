#include "app/login_item.h"

#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "app/app_info.h"
#include "app/desktop.h"
#include "platform/defaults/defaults.h"
#include "platform/locale/language.h"
#include "platform/log/log.h"

namespace pg {
namespace {

namespace fs = std::filesystem;

// Carriage returns count as blanks, so files with CRLF line ends parse too.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// An Exec value: quoted so spaces and the reserved characters survive.
std::string execQuoted(const std::string& command) {
  std::string out = "\"";
  for (char c : command) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  // The Exec key itself is unescaped once more (\\ → \) before it is split.
  std::string escaped;
  // Second layer: each backslash is doubled. For the command /opt/a$b the first loop gives
  // "/opt/a\$b" and this one "/opt/a\\$b".
  for (char c : out) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A plain string value: only the format's own escapes, no shell quoting.
std::string desktopString(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

bool writeAtomically(const fs::path& file, const std::string& text, std::string& error) {
  if (file.empty()) {
    error = "no home folder to keep an autostart entry in";
    return false;
  }
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) {
    error = "cannot create " + file.parent_path().string() + ": " + ec.message();
    return false;
  }
  return replaceFileAtomically(file, text, 0644, error);
}

}  // namespace

LoginItem::LoginItem(fs::path entry, std::string command)
    : entry_(std::move(entry)), command_(std::move(command)) {}

fs::path LoginItem::standardEntryPath(const Environment& environment) {
  if (environment.configHome().empty()) return {};
  return environment.configHome() / "autostart" / "pellory-garden.desktop";
}

std::string LoginItem::standardCommand() {
  std::error_code ec;
  // The link leads to the running executable. If it cannot be read, the bare name is left for the
  // session to find on PATH.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("pellory-garden") : self.string();
}

namespace {

// The keys and values of the [Desktop Entry] group, in file order; none when the
// file cannot be read.
std::optional<std::vector<std::pair<std::string, std::string>>> entryPairs(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> pairs;
  bool inEntry = false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other group header switches collecting off again, so keys of further groups do not mix
      // in.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    // Cuts at the first equals sign, so Exec=env A=1 gives the key Exec and the value env A=1.
    const auto eq = line.find('=');
    if (!inEntry || eq == std::string::npos) continue;
    pairs.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
  }
  return pairs;
}

// The value of `wanted` in the [Desktop Entry] group, if present (the first one).
std::optional<std::string> entryValue(const fs::path& file, const std::string& wanted) {
  // value_or returns a vector of its own, which the loop keeps alive; an unreadable file simply
  // gives no rounds.
  for (const auto& [key, value] :
       entryPairs(file).value_or(std::vector<std::pair<std::string, std::string>>{}))
    if (key == wanted) return value;
  return std::nullopt;
}

}  // namespace

std::string LoginItem::execProgram(const std::string& exec) {
  // The value is unescaped as a string first (\\ -> \, \s -> space), then split
  // into words, where double quotes group and a backslash keeps the next character.
  std::string value;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char next = i + 1 < exec.size() ? exec[i + 1] : '\0';
    // Other backslash pairs pass through unchanged for the second step. The value "/opt/a\\$b" --x
    // becomes "/opt/a\$b" --x here, and the loop below then yields /opt/a$b.
    if (exec[i] == '\\' && (next == '\\' || next == 's' || next == 't')) {
      value += next == 's' ? ' ' : next == 't' ? '\t' : '\\';
      ++i;
    } else {
      value += exec[i];
    }
  }
  std::string word;
  bool quoted = false;
  // A blank value gives npos, the loop does not run and the result is empty.
  size_t i = value.find_first_not_of(" \t");
  for (; i != std::string::npos && i < value.size(); ++i) {
    const char c = value[i];
    if (quoted && c == '\\' && i + 1 < value.size()) {
      word += value[++i];
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      break;
    } else {
      word += c;
    }
  }
  return word;
}

// True only if the entry was rewritten. An absent or disabled entry is left as it is, so this
// never turns opening at login on.
bool LoginItem::replaceStaleEntry() {
  if (!isOn()) return false;
  const std::string program = execProgram(entryValue(entry_, "Exec").value_or(""));
  // A bare name is looked up on PATH when the session starts; not ours to judge.
  if (program.empty() || program.find('/') == std::string::npos) return false;
  // An entry for another copy that can still be executed is kept; only a program that cannot be
  // run is replaced.
  if (program == command_ || ::access(program.c_str(), X_OK) == 0) return false;
  std::string error;
  if (!writeAtomically(entry_, entryText(), error)) {
    log("login item: " + error);
    return false;
  }
  log("login item: the autostart entry started " + program + ", which is gone; it now starts " +
      command_);
  return true;
}

bool LoginItem::isOn() const {
  const auto pairs = entryPairs(entry_);
  if (!pairs) return false;
  // A readable file means on unless one of the two keys says otherwise. All pairs are looked at,
  // so a single disabling line is enough wherever it stands.
  bool on = true;
  for (const auto& [key, value] : *pairs) {
    if (key == "Hidden" && value == "true") on = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") on = false;
  }
  return on;
}

std::string LoginItem::entryText() const {
  std::ostringstream s;
  s << "[Desktop Entry]\n"
    << "Type=Application\n"
    << "Name=Pellory Garden\n"
    << "Comment=Live animated wallpaper with a small growing garden\n"
    << "Exec=" << execQuoted(command_)
    << "\n"
    // Sessions skip the entry once the program is gone (removed, its build deleted).
    << "TryExec=" << desktopString(command_) << "\n"
    << "Icon=" << AppInfo::appId << "\n"
    << "Terminal=false\n"
    << "X-GNOME-Autostart-enabled=true\n";
  return s.str();
}

// Turning on replaces the whole file, including one that another tool had disabled or edited.
// Turning off when the file is already gone is not an error.
void LoginItem::set(bool on) {
  std::string error;
  if (on) {
    if (!writeAtomically(entry_, entryText(), error)) log("login item: " + error);
    return;
  }
  std::error_code ec;
  fs::remove(entry_, ec);
  if (ec) log("login item: cannot remove " + entry_.string() + ": " + ec.message());
}

// prompting_ prevents a second prompt while one is open. The setting is written only with an
// answer, so quitting first means the question comes again at a later call. Escape answers button
// 0 and therefore counts as answered.
void LoginItem::askOnce(Desktop& desktop, Defaults& defaults, std::function<void()> answered) {
  if (defaults.boolean("askedLoginItem").value_or(false) || prompting_) return;
  Prompt prompt;
  prompt.title = L("ログインした時に Pellory Garden を自動で開きますか？",
                   "Open Pellory Garden automatically when you log in?");
  prompt.text =
      L("きのこや竹が育つのは、アプリが開いている間だけです。あとからメニューの「ログイン時に開く」"
        "で変えられます。",
        "Your mushrooms and bamboo only grow while the app is open. You can change this later from "
        "the menu (Open at "
        "Login).");
  prompt.buttons = {L("開かない", "Not Now"), L("自動で開く", "Open at Login")};
  // Return answers the cautious way; opening at login takes a deliberate click.
  prompt.defaultButton = 0;
  prompting_ = true;
  std::weak_ptr<LoginItem*> weak = self_;
  // The prompt may outlive this item, hence the weak pointer. defaults is captured by reference
  // and has to live until the answer comes.
  desktop.showPrompt(prompt, [weak, &defaults, answered = std::move(answered)](int button) {
    const auto self = weak.lock();
    if (!self) return;
    LoginItem& item = **self;
    if (!item.prompting_) return;
    defaults.setBoolean("askedLoginItem", true);
    if (button == 1) item.set(true);
    item.prompting_ = false;
    if (answered) answered();
  });
}

}  // namespace pg
