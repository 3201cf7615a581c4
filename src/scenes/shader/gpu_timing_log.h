#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pg {

// Opt-in GPU cost of the shader scenes: each frame's GPU time is summed per scene
// name, and every ten seconds (run-loop time) one line with the average per scene
// replaces a small text file. Switched on by the Boolean setting "gpuStats".
class GpuTimingLog {
 public:
  static constexpr const char* standardPath = "/tmp/wallpaper-gpu.txt";

  explicit GpuTimingLog(std::filesystem::path file = standardPath);

  // The current context's log, made on first use (tests provide their own to the
  // context: own file, fresh "gpuStats" read).
  static GpuTimingLog& shared();

  // "gpuStats" from Defaults::shared(), read the first time it is asked, then kept.
  bool measuring();

  // Adds one frame's GPU time. Safe from any thread; the clock is read through
  // RunLoop::shared(), so call it where that is safe (the scenes poll their timer
  // queries on the main thread).
  void record(std::string_view name, double seconds);

  const std::filesystem::path& file() const { return file_; }

 private:
  struct Sum {
    double seconds = 0;
    long frames = 0;
  };
  void writeLine();

  std::filesystem::path file_;
  std::mutex mutex_;
  std::optional<bool> measuring_;
  std::map<std::string, Sum, std::less<>> sums_;
  std::optional<double> lastWrite_;
};

}  // namespace pg
