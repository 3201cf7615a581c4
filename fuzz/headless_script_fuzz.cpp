// Headless scripts: every command's arguments, without starting the program (no GPU,
// no pictures or dumps written), so each run stays fast and leaves nothing behind.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "headless/headless_session.h"
#include "quiet.h"

namespace {

bool skipped(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  return word == "start" || word == "screenshot" || word.rfind("dump-", 0) == 0;
}

const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    // Saves fsync; in memory that costs nothing.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string t = (base / "pg-fuzz-script-XXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) std::abort();
    return std::filesystem::path(t);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pg::fuzz::silenceLog();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string script, line;
  while (std::getline(in, line))
    if (!skipped(line)) script += line + "\n";
  pg::HeadlessOptions options;
  options.defaultsFile = folder() / "defaults.json";
  options.outputDir = folder();
  std::error_code ec;
  std::filesystem::remove(options.defaultsFile, ec);
  pg::HeadlessSession session(options);
  session.runText(script, "fuzz");
  // Whatever the script stored must still be a file the program reads back.
  (void)session.defaultsJson().dump();
  return 0;
}
