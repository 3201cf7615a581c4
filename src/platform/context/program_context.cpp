#include "platform/context/program_context.h"

#include <random>

#include "platform/defaults/defaults.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"

namespace pg {
namespace {
ProgramContext* gCurrent = nullptr;
}  // namespace

ProgramContext::ProgramContext() : ProgramContext(Options{}) {}

ProgramContext::ProgramContext(Options options)
    : previous_(gCurrent), options_(std::move(options)), japanese_(options_.japanese) {
  // A session made inside a test or a command speaks the language chosen around it.
  if (!japanese_ && previous_ != nullptr) japanese_ = previous_->japanese_;
  gCurrent = this;
}

ProgramContext::~ProgramContext() {
  // Parts hold the loop and the settings: they go first, newest first.
  while (!parts_.empty()) parts_.pop_back();
  // Contexts normally end in the reverse order of making; one that ends early is
  // unlinked wherever it sits.
  if (gCurrent == this) {
    gCurrent = previous_;
  } else {
    for (ProgramContext* c = gCurrent; c != nullptr; c = c->previous_) {
      if (c->previous_ == this) {
        c->previous_ = previous_;
        break;
      }
    }
  }
}

ProgramContext& ProgramContext::current() {
  if (gCurrent == nullptr) {
    static ProgramContext standard;
    (void)standard;
  }
  return *gCurrent;
}

bool ProgramContext::exists() {
  return gCurrent != nullptr;
}

RunLoop& ProgramContext::loop() {
  if (options_.loop == nullptr) {
    if (!options_.ownedLoop) options_.ownedLoop = std::make_unique<SystemRunLoop>();
    options_.loop = options_.ownedLoop.get();
  }
  return *options_.loop;
}

Defaults& ProgramContext::defaults() {
  if (options_.defaults == nullptr) {
    ownedDefaults_ = std::make_unique<Defaults>(
        options_.defaultsFile.empty() ? Defaults::standardPath() : options_.defaultsFile);
    options_.defaults = ownedDefaults_.get();
  }
  return *options_.defaults;
}

Random& ProgramContext::random() {
  if (!random_) {
    const uint64_t seed = options_.seed
                              ? *options_.seed
                              : (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    random_ = std::make_unique<Random>(seed);
  }
  return *random_;
}

// The process-wide accessors of the platform layer read the current context.
RunLoop& RunLoop::shared() {
  return ProgramContext::current().loop();
}

bool RunLoop::hasShared() {
  return ProgramContext::exists();
}

Defaults& Defaults::shared() {
  return ProgramContext::current().defaults();
}

Random& Random::shared() {
  return ProgramContext::current().random();
}

}  // namespace pg
