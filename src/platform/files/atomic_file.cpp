/*
 * Writes the new contents to a temp file in the target's folder, then renames it over the target.
 * The data is synced before the rename, so the name never points at contents still on their way to
 * disk. A failed write or rename removes the temp file; the closing folder sync is best effort.
 */
#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pg {
namespace {
bool writeAll(int fd, std::string_view s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may be short: of 10 bytes with 4 taken, the next call starts at offset 4 and asks
    // for 6.
    done += size_t(n);
  }
  return true;
}

void fsyncDir(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
}  // namespace

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view text, mode_t mode,
                           std::string& error, const std::function<void()>& beforeRename) {
  std::string tmp = path.string() + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a file beside " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  // Kept before close() and unlink(), which may overwrite errno.
  const int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    // The temp file's random name stays out, so one fault gives one message.
    error = "cannot write beside " + path.string() + ": " + std::strerror(saved);
    ::unlink(tmp.c_str());
    return false;
  }
  if (beforeRename) beforeRename();
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path.string() + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  fsyncDir(path.parent_path());
  return true;
}

}  // namespace pg
