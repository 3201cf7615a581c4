#include "scenes/shader/gpu_timing_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/defaults/defaults.h"
#include "platform/time/run_loop.h"

namespace pg {
namespace {
GpuTimingLog* gShared = nullptr;

bool writeAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// The file lives in a world-writable folder, so the target path itself is never
// opened: someone may have planted a symlink there. A fresh file made with O_EXCL
// (mkstemp) next to it is renamed over it, which replaces a link instead of
// following it. A failure leaves whatever was there.
void replaceFile(const std::filesystem::path& path, const std::string& text) {
  std::string tmp = path.string() + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return;
  bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}
}  // namespace

GpuTimingLog::GpuTimingLog(std::filesystem::path file) : file_(std::move(file)) {}

GpuTimingLog& GpuTimingLog::shared() {
  if (gShared == nullptr) {
    static GpuTimingLog standard;
    gShared = &standard;
  }
  return *gShared;
}

void GpuTimingLog::setShared(GpuTimingLog* log) {
  gShared = log;
}

bool GpuTimingLog::measuring() {
  std::lock_guard lock(mutex_);
  if (!measuring_) measuring_ = Defaults::shared().boolean("gpuStats").value_or(false);
  return *measuring_;
}

void GpuTimingLog::record(std::string_view name, double seconds) {
  std::lock_guard lock(mutex_);
  double now = RunLoop::shared().now();
  if (!lastWrite_) lastWrite_ = now;
  auto it = sums_.find(name);
  if (it == sums_.end()) it = sums_.emplace(std::string(name), Sum{}).first;
  it->second.seconds += seconds;
  it->second.frames += 1;
  if (now - *lastWrite_ > 10.0) {
    writeLine();
    // Emptied by zeroing, so the scenes' entries are not allocated again each period.
    for (auto& entry : sums_) entry.second = Sum{};
    lastWrite_ = now;
  }
}

void GpuTimingLog::writeLine() {
  std::string line;
  char buf[64];
  for (const auto& [name, sum] : sums_) {
    if (sum.frames == 0) continue;
    if (!line.empty()) line += ' ';
    std::snprintf(buf, sizeof buf, " frames=%ld gpu_ms_per_frame=%.2f", sum.frames,
                  sum.seconds / double(sum.frames) * 1000.0);
    line += name;
    line += buf;
  }
  line += '\n';
  replaceFile(file_, line);
}

}  // namespace pg
