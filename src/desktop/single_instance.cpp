#include "desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log/log.h"

namespace pg {

std::filesystem::path SingleInstance::standardPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return std::filesystem::path(runtime) / "pellory-garden.lock";
  return std::filesystem::temp_directory_path() /
         ("pellory-garden-" + std::to_string(getuid()) + ".lock");
}

SingleInstance::SingleInstance(std::filesystem::path lockFile)
    : path_(lockFile.empty() ? standardPath() : std::move(lockFile)) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    log("single instance: cannot open " + path_.string() + " (" + std::strerror(errno) +
        "); not checking for another copy");
    acquired_ = true;
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    acquired_ = true;
  } else if (errno != EWOULDBLOCK) {
    log("single instance: cannot lock " + path_.string() + " (" + std::strerror(errno) +
        "); not checking for another copy");
    acquired_ = true;
  }
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace pg
