#include "testing/comma_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pg::testing {

CommaLocale::CommaLocale() {
  if (const char* old = std::getenv("LOCPATH")) {
    hadLocpath_ = true;
    previousLocpath_ = old;
  }
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  // localedef warns (exit 1) about things it still builds; the result decides, not
  // its exit status (kept only because fortified builds insist it is read).
  [[maybe_unused]] const int status = std::system(command.c_str());
  ::setenv("LOCPATH", dir_.path().c_str(), 1);
  ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
        std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

CommaLocale::~CommaLocale() {
  std::setlocale(LC_ALL, "C");
  if (hadLocpath_)
    ::setenv("LOCPATH", previousLocpath_.c_str(), 1);
  else
    ::unsetenv("LOCPATH");
}

}  // namespace pg::testing
