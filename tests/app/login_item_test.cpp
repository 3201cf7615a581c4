/*
 * Checks a login item that lives as a desktop entry file in an autostart folder: reading whether
 * it is on, writing and removing it, repairing one whose program is gone, and asking the user
 * about it once. The tests use real files in a temporary folder, because the file itself is the
 * on/off state. The prompt tests add a headless desktop whose buttons are pressed by index. That
 * the question was asked is kept apart from the entry, in the defaults, and only an answer stores
 * it.
 */
#include "app/login_item.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "headless/headless_desktop.h"
#include "platform/defaults/defaults.h"
#include "platform/locale/language.h"
#include "platform/time/run_loop.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, since an ofstream does not. The temporary stream closes at the
// end of its statement, so the text is in the file before the caller goes on.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Keeps every byte, newlines included, so results can be compared exactly. A missing file reads as
// an empty string.
std::string read(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LoginItem, IsOnReadsTheAutostartEntry) {
  testing::TempDir dir;
  const fs::path entry = dir / "autostart/pellory-garden.desktop";
  LoginItem item(entry, "/usr/bin/pellory-garden");
  struct Case {
    const char* text;  // nullptr: no file
    bool on;
  };
  // A file that exists means on, even an empty one, unless its [Desktop Entry] group holds
  // Hidden=true or X-GNOME-Autostart-enabled=false. Comments and other groups do not count.
  const Case cases[] = {
      {nullptr, false},
      {"[Desktop Entry]\nType=Application\nExec=pellory-garden\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", true},  // another group
      {"# Hidden=true\n[Desktop Entry]\n", true},
      {"", true},
  };
  for (const Case& c : cases) {
    // Clears the previous case, so that nullptr really means no file. One item serves all cases,
    // so isOn() has to look at the file on each call.
    fs::remove(entry);
    if (c.text != nullptr) write(entry, c.text);
    EXPECT_EQ(item.isOn(), c.on) << (c.text ? c.text : "<no file>");
  }
}

TEST(LoginItem, SetWritesAndRemovesTheEntry) {
  testing::TempDir dir;
  const fs::path entry = dir / "config/autostart/pellory-garden.desktop";
  // The space and the quotes in this path force both quoting and escaping in Exec.
  LoginItem item(entry, "/opt/My Apps/pellory \"garden\"");
  item.set(true);
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_TRUE(item.isOn());
  const std::string text = read(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
  // Quoted, with the quote and the backslash escaped as the entry format requires.
  EXPECT_NE(text.find("Exec=\"/opt/My Apps/pellory \\\\\"garden\\\\\"\"\n"), std::string::npos)
      << text;
  // The path itself, so a session skips the entry once the program is gone.
  EXPECT_NE(text.find("\nTryExec=/opt/My Apps/pellory \"garden\"\n"), std::string::npos) << text;
  // No temporary sibling may stay behind in the autostart folder.
  EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));
  item.set(true);  // again: same file
  EXPECT_EQ(read(entry), text);
  item.set(false);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(item.isOn());
  item.set(false);  // nothing to remove: fine, nothing logged
}

TEST(LoginItem, SwitchedOffEntryIsReplacedWhenTurnedOn) {
  testing::TempDir dir;
  const fs::path entry = dir / "autostart/pellory-garden.desktop";
  write(entry, "[Desktop Entry]\nHidden=true\n");
  LoginItem item(entry, "/usr/bin/pellory-garden");
  EXPECT_FALSE(item.isOn());
  // set(true) has to drop the Hidden=true line. Were it kept, isOn() would still say false after
  // switching on.
  item.set(!item.isOn());
  EXPECT_TRUE(item.isOn());
}

TEST(LoginItem, ExecProgramReadsTheFirstWord) {
  // Two levels are undone in order: string escapes first, then quoting. So \\" in the file becomes
  // \" and then a plain quote, and \s is already a space when the words are split.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/pellory-garden", "/usr/bin/pellory-garden"},
      {"  /usr/bin/pellory-garden --flag %U", "/usr/bin/pellory-garden"},
      {"pellory-garden", "pellory-garden"},
      {"\"/opt/My Apps/pellory-garden\" --x", "/opt/My Apps/pellory-garden"},
      // As written by set(true): the inner escapes doubled for the string level.
      {"\"/opt/a \\\\\"q\\\\\" b\"", "/opt/a \"q\" b"},
      {"\"/opt/with\\sspace\"", "/opt/with space"},
      {"/opt/with\\sspace", "/opt/with"},  // unquoted, the space ends the word
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [exec, program] : cases)
    EXPECT_EQ(LoginItem::execProgram(exec), program) << exec;
  // What set(true) writes reads back as the command, whatever it holds.
  testing::TempDir dir;
  for (const char* command :
       {"/usr/bin/pellory-garden", "/opt/My Apps/pellory \"garden\"", "/tmp/a$b`c\\d"}) {
    LoginItem item(dir / "e.desktop", command);
    const std::string text = item.entryText();
    // Skips the five characters of "Exec=". TryExec= contains the same text, so this finds the
    // right line only while Exec comes before TryExec in the entry.
    const auto at = text.find("Exec=") + 5;
    EXPECT_EQ(LoginItem::execProgram(text.substr(at, text.find('\n', at) - at)), command);
  }
}

TEST(LoginItem, AnEntryOfAMovedCopyStartsThisOne) {
  testing::TempDir dir;
  const fs::path entry = dir / "autostart/pellory-garden.desktop";
  const fs::path alive = dir / "bin/pellory-garden";
  write(alive, "#!/bin/sh\n");
  fs::permissions(alive, fs::perms::owner_all);
  const std::string self = "/usr/bin/pellory-garden";
  struct Case {
    std::string text;
    bool replaced;
  };
  // An entry is replaced only if it is on and its Exec starts with an absolute path where nothing
  // exists. Our own path is left alone although the test never creates a program there.
  const Case cases[] = {
      // Left by a build folder that is gone.
      {"[Desktop Entry]\nType=Application\nExec=\"/gone/build/pellory-garden\"\n", true},
      {"[Desktop Entry]\nExec=/gone/pellory-garden --x\n", true},
      // Another copy that still exists, a name found on PATH, ours: left alone.
      {"[Desktop Entry]\nExec=" + alive.string() + "\n", false},
      {"[Desktop Entry]\nExec=pellory-garden\n", false},
      {"[Desktop Entry]\nExec=\"/usr/bin/pellory-garden\"\n", false},
      // Switched off by the user, or no Exec at all: not ours to turn on.
      {"[Desktop Entry]\nHidden=true\nExec=/gone/pellory-garden\n", false},
      {"[Desktop Entry]\nType=Application\n", false},
  };
  testing::LogCapture logs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(entry, c.text);
    LoginItem item(entry, self);
    EXPECT_EQ(item.replaceStaleEntry(), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(read(entry), item.entryText());
      EXPECT_TRUE(item.isOn());
    } else {
      EXPECT_EQ(read(entry), c.text);
    }
    // One file, replaced in place: nothing else appears beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), {}), 1);
  }
  // The log has to name the program that the replaced entry pointed to.
  EXPECT_TRUE(logs.contains("/gone/build/pellory-garden"));
  // Without an entry there is nothing to repair, and creating one would switch the item on
  // unasked.
  fs::remove(entry);
  EXPECT_FALSE(LoginItem(entry, self).replaceStaleEntry());
  EXPECT_FALSE(fs::exists(entry));
}

TEST(LoginItem, FailuresAreLoggedOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  testing::TempDir dir;
  // Mode 0500 lets the owner enter the folder but not create anything in it, so making the
  // autostart folder below it fails.
  fs::create_directories(dir / "locked");
  ::chmod((dir / "locked").c_str(), 0500);
  LoginItem item(dir / "locked/autostart/pellory-garden.desktop", "/usr/bin/pellory-garden");
  testing::LogCapture log;
  item.set(true);
  EXPECT_FALSE(item.isOn());
  // One failed set() gives exactly one line, however many steps it could not carry out.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("login item: ", 0), 0u) << log.lines()[0];
  ::chmod((dir / "locked").c_str(), 0700);
}

TEST(LoginItem, AFileInPlaceOfTheFolderIsLogged) {
  testing::TempDir dir;
  // A plain file blocks the folder's name here, a failure that does not depend on permissions. It
  // must survive, as the last check shows.
  write(dir / "autostart", "not a folder");
  LoginItem item(dir / "autostart/pellory-garden.desktop", "/usr/bin/pellory-garden");
  testing::LogCapture log;
  item.set(true);
  EXPECT_FALSE(item.isOn());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("login item: ", 0), 0u) << log.lines()[0];
  EXPECT_EQ(read(dir / "autostart"), "not a folder");
}

// Members are built in the order declared: dir comes before the defaults and the item that take
// paths from it, and loop before the desktop that uses it.
class PromptTest : public ::testing::Test {
 protected:
  // The prompt texts are compared word for word, so the language is fixed to English whatever the
  // machine's locale or an earlier test left behind.
  void SetUp() override { overrideJapanese(false); }
  testing::TempDir dir;
  Defaults defaults{dir / "defaults.json"};
  VirtualRunLoop loop;
  HeadlessDesktop desktop{loop};
  LoginItem item{dir / "autostart/pellory-garden.desktop", "/usr/bin/pellory-garden"};
  int answered = 0;
  void ask() {
    item.askOnce(desktop, defaults, [this] { ++answered; });
  }
};

TEST_F(PromptTest, ShownOnceWhileOnScreenAndNeverAfterAnswer) {
  ask();
  // The second call finds the prompt still on screen and adds no other.
  ask();
  EXPECT_EQ(desktop.promptsShown(), 1);
  ASSERT_TRUE(desktop.prompt());
  EXPECT_EQ(desktop.prompt()->title, "Open Pellory Garden automatically when you log in?");
  EXPECT_EQ(desktop.prompt()->text,
            "Your mushrooms and bamboo only grow while the app is open. You can change this later "
            "from the menu "
            "(Open at Login).");
  EXPECT_EQ(desktop.prompt()->buttons, (std::vector<std::string>{"Not Now", "Open at Login"}));
  EXPECT_FALSE(defaults.boolean("askedLoginItem"));
  // Button 0 is "Not Now". Declining counts as an answer: the flag is stored and the callback
  // runs, but no entry is written.
  ASSERT_TRUE(desktop.answerPrompt(0));
  EXPECT_EQ(defaults.boolean("askedLoginItem"), true);
  EXPECT_FALSE(item.isOn());
  EXPECT_EQ(answered, 1);
  ask();
  EXPECT_EQ(desktop.promptsShown(), 1);
}

TEST_F(PromptTest, OpenAtLoginRegisters) {
  ask();
  ASSERT_TRUE(desktop.answerPrompt(1));
  EXPECT_TRUE(item.isOn());
  EXPECT_EQ(defaults.boolean("askedLoginItem"), true);
  EXPECT_EQ(answered, 1);
}

TEST_F(PromptTest, UnansweredPromptAsksAgainNextTime) {
  ask();
  EXPECT_TRUE(item.prompting());
  // The program quits with the prompt on screen: nothing was stored.
  LoginItem next(dir / "autostart/pellory-garden.desktop", "/usr/bin/pellory-garden");
  HeadlessDesktop nextDesktop{loop};
  // A new item with the same defaults plays the next start. It knows nothing of the first prompt,
  // and as the flag is unset it asks again.
  next.askOnce(nextDesktop, defaults, nullptr);
  EXPECT_EQ(nextDesktop.promptsShown(), 1);
}

TEST_F(PromptTest, AnswerAfterTheItemIsGoneDoesNothing) {
  auto gone = std::make_unique<LoginItem>(dir / "autostart/pellory-garden.desktop",
                                          "/usr/bin/pellory-garden");
  gone->askOnce(desktop, defaults, [this] { ++answered; });
  gone.reset();
  // The prompt outlives its item and still takes the press. Its handler must then do nothing: no
  // callback, and no stored flag, so the question can come up again.
  EXPECT_TRUE(desktop.answerPrompt(1));
  EXPECT_EQ(answered, 0);
  EXPECT_FALSE(defaults.boolean("askedLoginItem"));
}

TEST_F(PromptTest, JapaneseTexts) {
  overrideJapanese(true);
  ask();
  ASSERT_TRUE(desktop.prompt());
  // The declining button comes first as in English, so an answer's index means the same in both
  // languages.
  EXPECT_EQ(desktop.prompt()->buttons, (std::vector<std::string>{"開かない", "自動で開く"}));
  EXPECT_EQ(desktop.prompt()->text,
            "きのこや竹が育つのは、アプリが開いている間だけです。あとからメニューの「ログイン時に開"
            "く」で変えられます。");
  overrideJapanese(false);
}

}  // namespace
}  // namespace pg
