#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pg {

class Defaults;
class Random;
class RunLoop;

// What the program shares process-wide: the run loop, the settings store, the random
// source, the interface-language override and, as parts made on first use, the
// objects of the layers above (both games, the GPU timing log). The app, the headless
// session and the render command each make one; the `shared()` accessors read the
// current one. The current context is the one made last that still lives, so a
// session inside a test is current while it exists and nothing is put back by hand.
// Main thread only.
class ProgramContext {
 public:
  struct Options {
    // The loop; a real-time one is made when both are unset.
    RunLoop* loop = nullptr;  // borrowed
    std::unique_ptr<RunLoop> ownedLoop;
    // The settings: a borrowed store, else a store over `defaultsFile`
    // (Defaults::standardPath() when empty), opened on first use.
    Defaults* defaults = nullptr;
    std::filesystem::path defaultsFile;
    // The random source's seed; drawn from the OS when unset.
    std::optional<uint64_t> seed;
    // The interface language; when unset, the enclosing context's choice, else the
    // environment's.
    std::optional<bool> japanese;

    Options&& withLoop(RunLoop* v) && { return loop = v, std::move(*this); }
    Options&& withDefaults(Defaults* v) && { return defaults = v, std::move(*this); }
    Options&& withDefaultsFile(std::filesystem::path v) && {
      return defaultsFile = std::move(v), std::move(*this);
    }
    Options&& withSeed(uint64_t v) && { return seed = v, std::move(*this); }
    Options&& withJapanese(bool v) && { return japanese = v, std::move(*this); }
  };

  ProgramContext();
  explicit ProgramContext(Options options);
  ~ProgramContext();
  ProgramContext(const ProgramContext&) = delete;
  ProgramContext& operator=(const ProgramContext&) = delete;

  // The current context. Without one, a standard context (real-time loop, the
  // user's settings file) is made on first use and lives until exit.
  static ProgramContext& current();
  static bool exists();

  RunLoop& loop();
  Defaults& defaults();
  Random& random();
  std::optional<bool> japanese() const { return japanese_; }
  void setJapanese(bool japanese) { japanese_ = japanese; }

  // The part of type T, made by `make` (returning std::unique_ptr<T>) on first use.
  // Parts go before the loop and the settings, the last made first.
  template <class T, class Make>
  T& part(Make&& make) {
    if (T* p = find<T>()) return *p;
    std::unique_ptr<T> made = std::forward<Make>(make)(*this);
    T* raw = made.get();
    parts_.push_back({key<T>(), std::shared_ptr<void>(std::move(made))});
    return *raw;
  }
  // Installs a part before its first use (a test's own GPU timing log); borrowed,
  // so the caller keeps it alive as long as this context.
  template <class T>
  void provide(T& borrowed) {
    parts_.push_back({key<T>(), std::shared_ptr<void>(&borrowed, [](void*) {})});
  }
  template <class T>
  T* find() {
    for (auto& [k, p] : parts_)
      if (k == key<T>()) return static_cast<T*>(p.get());
    return nullptr;
  }

 private:
  template <class T>
  static const void* key() {
    static const char tag = 0;
    return &tag;
  }

  ProgramContext* previous_;
  Options options_;
  std::unique_ptr<Defaults> ownedDefaults_;
  std::unique_ptr<Random> random_;
  std::optional<bool> japanese_;
  std::vector<std::pair<const void*, std::shared_ptr<void>>> parts_;
};

}  // namespace pg
