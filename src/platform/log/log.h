#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace pg {

// One diagnostic line to stderr and the system journal.
void log(std::string_view line);

// Tests capture lines here instead; returns the previous sink.
using LogSink = std::function<void(std::string_view)>;
LogSink setLogSink(LogSink sink);

}  // namespace pg
