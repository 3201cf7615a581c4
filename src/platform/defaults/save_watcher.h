#pragma once

namespace pg {

// Hears when saving the stored settings starts to fail and when it works again.
class SaveWatcher {
 public:
  virtual void savingChanged(bool failing) = 0;

 protected:
  ~SaveWatcher() = default;
};

}  // namespace pg
