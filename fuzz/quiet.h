#pragma once
#include "platform/log/log.h"

namespace pg::fuzz {

// Log lines are expected for hostile input; printing them only slows the fuzzer.
inline void silenceLog() {
  static const bool done = [] {
    setLogSink([](std::string_view) {});
    return true;
  }();
  (void)done;
}

}  // namespace pg::fuzz
