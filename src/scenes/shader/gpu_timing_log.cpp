#include "scenes/shader/gpu_timing_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/defaults/defaults.h"
#include "platform/files/atomic_file.h"
#include "platform/time/run_loop.h"

namespace pg {
namespace {
// The file lives in a world-writable folder, so the target path itself is never
// opened: someone may have planted a symlink there. A failure leaves whatever was there.
void replaceFile(const std::filesystem::path& path, const std::string& text) {
  std::string error;
  replaceFileAtomically(path, text, 0644, error);
}
}  // namespace

GpuTimingLog::GpuTimingLog(const RunLoop& loop, const Defaults& settings,
                           std::filesystem::path file)
    : loop_(loop), settings_(settings), file_(std::move(file)) {}

bool GpuTimingLog::measuring() {
  if (!measuring_) measuring_ = settings_.boolean("gpuStats").value_or(false);
  return *measuring_;
}

void GpuTimingLog::record(std::string_view name, double seconds, long frames) {
  double now = loop_.now();
  if (!lastWrite_) lastWrite_ = now;
  auto it = sums_.find(name);
  if (it == sums_.end()) it = sums_.emplace(std::string(name), Sum{}).first;
  it->second.seconds += seconds;
  it->second.frames += frames;
  if (now - *lastWrite_ > 10.0) {
    writeLine();
    // Emptied by zeroing, so the scenes' entries are not allocated again each period.
    for (auto& entry : sums_) entry.second = Sum{};
    lastWrite_ = now;
  }
}

void GpuTimingLog::writeLine() {
  std::string line;
  for (const auto& [name, sum] : sums_) {
    if (sum.frames == 0) continue;
    if (!line.empty()) line += ' ';
    // to_chars ignores the locale: the desktop shell runs under the user's, and a
    // decimal comma would break whatever reads this line.
    char ms[64];
    const auto end = std::to_chars(ms, ms + sizeof ms, sum.seconds / double(sum.frames) * 1000.0,
                                   std::chars_format::fixed, 2)
                         .ptr;
    line += name;
    line += " frames=" + std::to_string(sum.frames) + " gpu_ms_per_frame=";
    line.append(ms, end);
  }
  line += '\n';
  replaceFile(file_, line);
}

}  // namespace pg
