// Headless scripts read line by line as the session reads them, and nothing run: no
// session, no settings, no virtual time. Whatever the bytes, reading never fails
// hard, and a complaint is text the session can put in its error and its logs.
#include <sstream>
#include <string>

#include "headless/headless_session.h"
#include "headless/parse_number.h"
#include "quiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pg::fuzz::silenceLog();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  while (std::getline(in, line)) {
    const std::string why = pg::HeadlessSession::check(line);
    if (!pg::isValidUtf8(why)) __builtin_trap();
    if (!pg::isValidUtf8(line) && why != "the line is not valid UTF-8") __builtin_trap();
  }
  return 0;
}
