#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log/log.h"

namespace pg::testing {

// A fresh folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Collects log lines while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(const std::string& needle) const;

 private:
  std::vector<std::string> lines_;
  LogSink previous_;
};

}  // namespace pg::testing
