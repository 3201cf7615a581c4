#pragma once
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace pg::testing {

// Switches the process to a German locale (decimal comma, as the desktop shell does
// with the user's locale) while alive, built from the system's locale sources into a
// temporary folder. `ok()` is false when this machine cannot build it.
class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  bool ok() const { return ok_; }

 private:
  TempDir dir_;
  std::string previousLocpath_;
  bool hadLocpath_ = false;
  bool ok_ = false;
};

}  // namespace pg::testing
