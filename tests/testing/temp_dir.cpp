/*
 * Creates and removes temporary folders, and collects log lines by swapping in a sink that appends
 * to lines_ until the destructor puts the previous one back.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>

namespace pg::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pg-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

LogCapture::LogCapture() {
  previous_ = setLogSink([this](std::string_view line) { lines_.emplace_back(line); });
}

LogCapture::~LogCapture() {
  setLogSink(std::move(previous_));
}

bool LogCapture::contains(const std::string& needle) const {
  for (const auto& l : lines_)
    if (l.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace pg::testing
