#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "scenes/scene_services.h"
#include "scenes/shader/gpu_timing_log.h"
#include "sign/sign_service.h"

namespace pg {

class BambooGrove;
class Defaults;
class Garden;
class Random;
class RunLoop;
class Updater;

struct ProgramPartsOptions {
  std::optional<uint64_t> seed;  // of the random source; drawn from the OS when unset
  SignServiceOptions sign;       // the signboard service's folder and requests
  std::filesystem::path gpuTimingFile = GpuTimingLog::standardPath;
  Updater* updater = nullptr;  // borrowed; else one set up from the build on first use
};

// The program's parts below the window system, made by whoever runs the program
// (the desktop app, a headless session, a render, a test) and handed down through
// constructors. The games, the sign service and the updater are made on first use:
// reading a game draws from the random source, the sign service starts fetching and
// the updater loads a plugin, so a run that never needs them never does any of
// that. Parts go in the reverse order of making. Main thread only.
class ProgramParts {
 public:
  // `loop` and `settings` must outlive the parts.
  ProgramParts(RunLoop& loop, Defaults& settings, ProgramPartsOptions options = {});
  ~ProgramParts();
  ProgramParts(const ProgramParts&) = delete;
  ProgramParts& operator=(const ProgramParts&) = delete;

  RunLoop& loop() const { return loop_; }
  Defaults& settings() const { return settings_; }
  Random& random() const { return *random_; }
  GpuTimingLog& gpuTimings() { return gpuTimings_; }
  const SceneServices& sceneServices() const { return sceneServices_; }

  Garden& garden();
  BambooGrove& grove();  // pays into garden(), so it comes second
  SignService& sign();
  // The service when something has asked for it; what the board shows is read from it.
  SignService* signIfMade() const { return sign_.get(); }
  SignServiceSource signSource() {
    return [this]() -> SignService& { return sign(); };
  }
  Updater& updater();

 private:
  RunLoop& loop_;
  Defaults& settings_;
  ProgramPartsOptions options_;
  std::unique_ptr<Random> random_;
  SceneServices sceneServices_;
  GpuTimingLog gpuTimings_;
  std::unique_ptr<Garden> garden_;
  std::unique_ptr<BambooGrove> grove_;
  std::unique_ptr<SignService> sign_;
  std::unique_ptr<Updater> ownUpdater_;
};

}  // namespace pg
