#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pg {

class Defaults;
class RunLoop;

// Opt-in GPU cost of the shader scenes: each frame's GPU time is summed per scene
// name, and every ten seconds (run-loop time) one line with the average per scene
// replaces a small text file. Switched on by the Boolean setting "gpuStats".
// Main thread only.
class GpuTimingLog {
 public:
  static constexpr const char* standardPath = "/tmp/wallpaper-gpu.txt";

  // `loop` and `settings` must outlive the log.
  GpuTimingLog(const RunLoop& loop, const Defaults& settings,
               std::filesystem::path file = standardPath);

  // "gpuStats" from the settings, read the first time it is asked, then kept.
  bool measuring();

  // Adds the GPU time of `frames` frames of the scene `name`. Main thread only:
  // the times are read where the frames are drawn (the render thread) and reach
  // here through each scene's gpu::TimingSink.
  void record(std::string_view name, double seconds, long frames = 1);

  const std::filesystem::path& file() const { return file_; }

 private:
  struct Sum {
    double seconds = 0;
    long frames = 0;
  };
  void writeLine();

  const RunLoop& loop_;
  const Defaults& settings_;
  std::filesystem::path file_;
  std::optional<bool> measuring_;
  std::map<std::string, Sum, std::less<>> sums_;
  std::optional<double> lastWrite_;
};

}  // namespace pg
