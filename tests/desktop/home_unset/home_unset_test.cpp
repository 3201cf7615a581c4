// Run as root: the account is made for the test, so every file it owns is the
// program's, and a scan of the folders anyone may write to finds them all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "desktop/harness/session_harness.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {
namespace fs = std::filesystem;

// Files and folders owned by `uid` under `dir`, entering only folders the account
// could have written into (open to all, or its own) and never `skip`.
void ownedBy(uid_t uid, const fs::path& dir, const fs::path& skip, std::vector<fs::path>& found) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    if (p == skip) continue;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) continue;  // gone meanwhile: another test's
    if (st.st_uid == uid) found.push_back(p);
    if (S_ISDIR(st.st_mode) && (st.st_uid == uid || (st.st_mode & S_IWOTH) != 0))
      ownedBy(uid, p, skip, found);
  }
}

class HomeUnset : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a throwaway account";
    fs::permissions(root_.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(home_);
    name_ = "pg-home-" + std::to_string(::getpid());
    const Finished made =
        runToEnd({"useradd", "--system", "--no-create-home", "--user-group", "--home-dir",
                  home_.string(), "--shell", "/usr/sbin/nologin", name_});
    user_ = Credentials::of(name_);
    ASSERT_TRUE(user_) << "could not make the account " << name_ << ": " << made.err;
    for (const fs::path& p : {home_, private_}) {
      fs::create_directories(p);
      ASSERT_EQ(::chown(p.c_str(), user_->uid, user_->gid), 0);
    }
    // A uid freed by an earlier account may own leftovers already: only new ones count.
    before_ = outsideHome();
    std::ofstream(root_ / "script.txt") << "screen 64x40\nset mode stars\nstart\nadvance 5\n"
                                           "menu mushroom\nadvance 60\n";
  }
  void TearDown() override {
    if (user_) runToEnd({"userdel", name_});
  }

  // The program as the account, its environment without HOME or any XDG folder.
  Finished run(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
    Child::Options o;
    o.argv = {(fs::path(PG_BINARY_DIR) / "pellory-garden").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = std::move(extra);
    o.env["PATH"] = "/usr/bin:/bin";
    o.env["LANG"] = "C.UTF-8";
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) o.env[keep] = v;
    // The suppressions as a copy the account can read.
    const fs::path supp = fs::path(PG_SOURCE_DIR) / "tests" / "lsan.supp";
    fs::copy_file(supp, root_ / "lsan.supp", fs::copy_options::overwrite_existing);
    fs::permissions(root_ / "lsan.supp", fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::others_read);
    o.env["LSAN_OPTIONS"] = "suppressions=" + (root_ / "lsan.supp").string();
    o.inheritEnvironment = false;
    o.user = user_;
    o.workDir = home_.string();
    return runToEnd(o, 240);
  }

  // The private TMPDIR is the test's to give and is looked into on its own.
  std::vector<fs::path> outsideHome() const {
    std::vector<fs::path> found;
    for (const char* shared : {"/tmp", "/var/tmp", "/dev/shm"})
      ownedBy(user_->uid, shared, home_, found);
    ownedBy(user_->uid, root_.path(), home_, found);
    std::erase(found, private_);
    std::ranges::sort(found);
    return found;
  }

  TempDir root_;
  fs::path home_ = root_ / "home";
  fs::path private_ = root_ / "private-tmp";
  std::string name_;
  std::optional<Credentials> user_;
  std::vector<fs::path> before_;
};

TEST_F(HomeUnset, PreviewsGoToTheHomeTheAccountHas) {
  const Finished f = run({"preview"});
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_TRUE(fs::is_regular_file(home_ / ".cache/pellory-garden/preview/stars.png")) << f.out;
  EXPECT_EQ(outsideHome(), before_);
}

// Its throwaway settings live in a folder of its own making, gone at the end, in
// TMPDIR when given and in /tmp when not.
TEST_F(HomeUnset, AHeadlessRunLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
  };
  for (const Case& c :
       {Case{"no TMPDIR", {}}, Case{"private TMPDIR", {{"TMPDIR", private_.string()}}},
        Case{"TMPDIR missing", {{"TMPDIR", (root_ / "gone").string()}}}}) {
    SCOPED_TRACE(c.name);
    const Finished f = run({"headless", "--script", (root_ / "script.txt").string()}, c.env);
    EXPECT_EQ(f.status, 0) << f.out << f.err;
    EXPECT_EQ(outsideHome(), before_);
    EXPECT_TRUE(fs::is_empty(private_));
  }
}

}  // namespace
}  // namespace pg::testing
