#include <cstdio>
#include <string_view>

#include "app/app_info.h"

namespace {
void usage() {
  std::printf(
      "pellory-garden %s\n"
      "commands:\n"
      "  pellory-garden            start the wallpaper (not available in this build yet)\n"
      "  pellory-garden --version  print the version\n"
      "  pellory-garden --help     this text\n",
      pg::AppInfo::version().c_str());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    std::printf("%s\n", pg::AppInfo::version().c_str());
    return 0;
  }
  usage();
  return 0;
}
