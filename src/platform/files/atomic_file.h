#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pg {

// Replaces `path` with `text` so that a crash at any moment leaves the old or the new
// file, never a torn one: a fresh temp file beside it (O_EXCL, so a planted link is
// never followed), fsync, rename over the path, fsync of the folder. The target path
// itself is never opened. On failure returns false with `error` set and leaves
// whatever was there. `beforeRename` runs between the fsync and the rename (tests
// simulate a crash there by throwing; the temp file is then left behind, as after a
// real crash).
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view text, mode_t mode,
                           std::string& error, const std::function<void()>& beforeRename = {});

}  // namespace pg
