/*
 * Makes the random source together with the object, and the games, the sign service and the
 * updater in accessors that create on the first call and return the same object afterwards.
 */
#include "app/program_parts.h"

#include <random>

#include "app/app_info.h"
#include "app/updater.h"
#include "game/bamboo_grove.h"
#include "game/garden.h"
#include "platform/random/random.h"

namespace pg {
namespace {

std::unique_ptr<Random> makeRandom(std::optional<uint64_t> seed) {
  // random_device gives 32 bits a draw, so two draws fill the 64-bit seed; the cast comes first
  // because shifting a 32-bit value by 32 is undefined.
  if (!seed) seed = (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
  return std::make_unique<Random>(*seed);
}

}  // namespace

// Members are initialized in declaration order: options_ is filled before its seed is read, and
// random_ exists before it is dereferenced for sceneServices_.
ProgramParts::ProgramParts(RunLoop& loop, Defaults& settings, ProgramPartsOptions options)
    : loop_(loop),
      settings_(settings),
      options_(std::move(options)),
      random_(makeRandom(options_.seed)),
      sceneServices_{loop_, *random_, settings_},
      gpuTimings_(loop_, settings_, options_.gpuTimingFile) {}

// The sign service and the grove hold on to what was made before them.
ProgramParts::~ProgramParts() {
  sign_.reset();
  grove_.reset();
  garden_.reset();
}

Garden& ProgramParts::garden() {
  if (!garden_) garden_ = std::make_unique<Garden>(settings_, loop_, *random_);
  return *garden_;
}

BambooGrove& ProgramParts::grove() {
  if (!grove_) {
    Garden& g = garden();
    grove_ = std::make_unique<BambooGrove>(settings_, loop_, *random_, g);
  }
  return *grove_;
}

SignService& ProgramParts::sign() {
  if (!sign_) sign_ = std::make_unique<SignService>(loop_, settings_, options_.sign);
  return *sign_;
}

Updater& ProgramParts::updater() {
  if (options_.updater != nullptr) return *options_.updater;
  if (!ownUpdater_)
    ownUpdater_ = std::make_unique<Updater>(AppInfo::updateFeed(), AppInfo::pluginsDir());
  return *ownUpdater_;
}

}  // namespace pg
