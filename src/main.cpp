/*
 * Starts the program in the mode its first argument names. main() reads the environment once, sets
 * the language from it and looks the word up among the subcommands, then among the control
 * commands; an unknown word prints the usage and gives status 2. Without arguments it starts the
 * desktop wallpaper, or draws previews when no window system can carry it. Each mode prints its
 * own messages and returns the process's exit status.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_info.h"
#include "app/control_command.h"
#include "app/updater.h"
#include "headless/headless_session.h"
#include "headless/render_command.h"
#include "platform/environment/environment.h"
#include "platform/locale/language.h"

#if defined(PG_HAVE_QT_DESKTOP) && __has_include("desktop/run_qt_desktop.h")
#include "desktop/control_client.h"
#include "desktop/first_screen_size.h"
#include "desktop/run_qt_desktop.h"
// Set only when the build enables the Qt desktop and its header is really there. The code below
// tests this one macro, so both conditions stay in one place.
#define PG_QT_SHELL 1
#endif

namespace {

namespace fs = std::filesystem;

// Asked by both the help text and control(), so the help and the refusal of check-updates go by
// the same answer.
bool updatesOffered() {
  return pg::Updater::offered(pg::AppInfo::updateFeed(), pg::AppInfo::pluginsDir());
}

// Takes the stream because requested help goes to stdout, while the help after an unknown command
// goes to stderr. The strings behind both c_str() calls are temporaries that live until fprintf
// returns.
void usage(std::FILE* to) {
  std::fprintf(
      to,
      "pellory-garden %s\n"
      "usage:\n"
      "  pellory-garden                     start the wallpaper (needs a desktop session)\n"
      "  pellory-garden render --scene NAME [--size WxH] [--scale S] [--time SECONDS]\n"
      "                        [--budget-scale SHARE] --out FILE.png\n"
      "                                     draw a scene after SECONDS of its time\n"
      "                                     (default 20) on a virtual screen of WxH\n"
      "                                     points (default: the first screen's size,\n"
      "                                     else 1920x1080), S pixels a point, into a PNG;\n"
      "                                     SHARE of its render scale as the frame\n"
      "                                     budget may draw it (default 1)\n"
      "  pellory-garden headless --script FILE [--defaults FILE] [--out DIR]\n"
      "                                     run the whole program on virtual screens\n"
      "                                     in virtual time, driven by a script\n"
      "  pellory-garden preview [--all] [--out DIR]\n"
      "                                     draw every offered scene (--all: every\n"
      "                                     scene) into DIR (default\n"
      "                                     $XDG_CACHE_HOME/pellory-garden/preview)\n"
      "  pellory-garden --version | --help  print the version or this help\n"
      "controlling the running program (over the session bus):\n"
      "%s",
      pg::AppInfo::version().c_str(), pg::controlUsage(updatesOffered()).c_str());
}

int preview(const std::vector<std::string>& args, const pg::Environment& env) {
  // Never a shared folder: without a home there is no default, --out is needed.
  fs::path dir =
      env.cacheHome().empty() ? fs::path() : env.cacheHome() / "pellory-garden" / "preview";
  pg::PreviewScenes which = pg::PreviewScenes::offered;
  for (size_t i = 0; i < args.size(); ++i) {
    // An --out without a value after it fails this test and ends up in the last branch, reported
    // as an unexpected argument.
    if (args[i] == "--out" && i + 1 < args.size()) {
      dir = args[++i];
    } else if (args[i] == "--all") {
      which = pg::PreviewScenes::all;
    } else {
      std::fprintf(stderr, "pellory-garden preview: unexpected argument '%s'\n", args[i].c_str());
      return 2;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr,
                 "pellory-garden preview: no home folder for the previews (HOME unset and none in "
                 "the password database); name one with --out DIR\n");
    return 2;
  }
  std::error_code ec;
  // symlink_status does not follow a link but is_directory does: a link to a folder passes, while
  // a dangling link exists without being a folder and is refused. A path that does not exist yet
  // passes as well.
  if (fs::exists(fs::symlink_status(dir, ec)) && !fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "pellory-garden preview: %s is not a folder\n", dir.c_str());
    return 2;
  }
  std::string error;
  // Files and an error can come back together. The files that were written are still listed, but
  // any error makes the status 1.
  const auto written = pg::renderPreviews(dir, error, 1280, 800, 3, which);
  for (const fs::path& file : written) std::printf("wrote %s\n", file.c_str());
  if (!error.empty()) std::fprintf(stderr, "pellory-garden preview: %s\n", error.c_str());
  // Neither files nor an error means there was no scene to draw, which counts as success.
  if (written.empty() && error.empty())
    std::printf("no scene is built into this program yet; nothing to preview\n");
  if (!written.empty()) std::printf("previews are in %s\n", dir.c_str());
  return error.empty() ? 0 : 1;
}

// The first screen's size when the session has one, for a render without --size.
pg::PointSize defaultRenderSize(const std::vector<std::string>& args, const pg::Environment& env) {
  pg::PointSize size;
#ifdef PG_QT_SHELL
  // With --size given, the session is not asked for a screen at all; the size returned here is
  // then only a placeholder that the option replaces.
  for (const std::string& a : args)
    if (a == "--size") return size;
  // A made-up command line with just the program name. It has to be a writable array, because argv
  // holds char* and a string literal is const.
  static char name[] = "pellory-garden";
  char* argv[] = {name, nullptr};
  if (const auto screen = pg::firstScreenSize(1, argv, env)) size = {screen->first, screen->second};
#else
  (void)args;
  (void)env;
#endif
  return size;
}

int render(const std::vector<std::string>& args, const pg::Environment& env) {
  std::string error;
  // The default size is worked out before the arguments are parsed, so the screen may be asked for
  // even when the options then turn out malformed.
  const auto request = pg::parseRenderArgs(args, error, defaultRenderSize(args, env));
  if (!request) {
    std::fprintf(stderr, "pellory-garden render: %s\n", error.c_str());
    return 2;
  }
  // A failure's status is passed on unchanged, so callers can tell a bad request (2) from a GPU
  // failure (1).
  const int status = pg::renderScene(*request, error);
  if (status != 0) {
    std::fprintf(stderr, "pellory-garden render: %s\n", error.c_str());
    return status;
  }
  std::printf("wrote %s\n", request->out.c_str());
  return 0;
}

int headless(const std::vector<std::string>& args, const pg::Environment& env) {
  fs::path script;
  pg::HeadlessOptions options;
  options.tempBase = env.tmpDir();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Every option here takes a value, so a last word without one is an error whatever it is. The
    // test also lets the branches below read args[++i] without checking the range again.
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "pellory-garden headless: missing value after %s\n", a.c_str());
      return 2;
    }
    if (a == "--script") {
      script = args[++i];
    } else if (a == "--defaults") {
      options.defaultsFile = args[++i];
    } else if (a == "--out") {
      options.outputDir = args[++i];
    } else {
      std::fprintf(stderr, "pellory-garden headless: unknown option '%s'\n", a.c_str());
      return 2;
    }
  }
  if (script.empty()) {
    std::fprintf(stderr, "pellory-garden headless: --script FILE is required\n");
    return 2;
  }
  std::error_code ec;
  std::ifstream in;
  // Only a regular file is opened. A folder can open as a stream on some systems and fail only on
  // reading, and a named pipe could block; here both leave `in` closed and get the message below.
  if (fs::is_regular_file(script, ec)) in.open(script);
  if (!in.is_open() || !in) {
    std::fprintf(stderr, "pellory-garden headless: cannot read %s%s\n", script.c_str(),
                 fs::exists(script, ec) && !fs::is_regular_file(script, ec) ? " (not a file)" : "");
    return 2;
  }
  // Declared outside the try block so that the session outlives it; the optional delays
  // construction until the throwing part is covered. `options` is moved from and must not be used
  // afterwards.
  std::optional<pg::HeadlessSession> made;
  try {
    made.emplace(std::move(options));
  } catch (const std::runtime_error& e) {  // no folder for its throwaway settings
    std::fprintf(stderr, "pellory-garden headless: %s\n", e.what());
    return 2;
  }
  pg::HeadlessSession& session = *made;
  const bool ok = session.run(in, script.string());
  // Printed before the result is looked at, so the files of a script that failed halfway are
  // listed too.
  for (const std::string& file : session.written()) std::printf("wrote %s\n", file.c_str());
  if (!ok) {
    std::fprintf(stderr, "pellory-garden headless: %s\n", session.error().c_str());
    return 2;
  }
  return 0;
}

int desktop(int argc, char** argv, const pg::Environment& env) {
  const auto isSet = [&env](const char* name) { return env.has(name); };
#ifdef PG_QT_SHELL
  // Wayland where the compositor offers layer-shell, else X11 (Xwayland
  // included); it says why when neither can carry the wallpaper.
  if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("PELLORY_GARDEN_BACKEND")) {
    const int code = pg::runQtDesktop(argc, argv, env);
    // Only kNoWindowSystem goes on to the previews; any other status, failures included, ends the
    // program as it is.
    if (code != pg::kNoWindowSystem) return code;
  } else {
    std::printf(
        "pellory-garden: no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "rendering a preview of each scene instead\n");
  }
#else
  (void)argc;
  (void)argv;
  std::printf(
      "pellory-garden: this build has no desktop shell%s; rendering a preview of each scene "
      "instead\n",
      isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") ? "" : " and there is no desktop session");
#endif
  // No arguments means the offered scenes in the default folder, so this fails with status 2 when
  // there is no cache folder to derive it from.
  return preview({}, env);
}

int version(const std::vector<std::string>&, const pg::Environment&) {
  std::printf("%s\n", pg::AppInfo::version().c_str());
  return 0;
}

int help(const std::vector<std::string>&, const pg::Environment&) {
  usage(stdout);
  return 0;
}

// The control commands get the whole line, their own name first.
int control(const std::vector<std::string>& args, const pg::Environment&) {
  // Answered here, before the running program is contacted. args[0] exists because main() passes
  // the whole line, not the rest after the command.
  if (args[0] == "check-updates" && !updatesOffered()) {
    std::fprintf(stderr, "pellory-garden: %s\n", pg::Updater::elsewhere());
    return 1;
  }
#ifdef PG_QT_SHELL
  return pg::runControlCommand(args);
#else
  (void)args;
  std::fprintf(stderr, "pellory-garden: this build has no desktop shell to control\n");
  return 1;
#endif
}

// A subcommand and its function. `rest` holds the words after the name, and the returned number
// becomes the exit status.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& rest, const pg::Environment& env);
};

// Searched in order and before the control commands, so a name listed here would hide a control
// command of the same name.
constexpr Command kCommands[] = {
    {"render", render},     {"headless", headless}, {"preview", preview},
    {"--version", version}, {"--help", help},       {"-h", help},
};

}  // namespace

int main(int argc, char** argv) {
  // The one reading of the environment; each part gets what it needs of it.
  const pg::Environment env = pg::Environment::read();
  // Comes before any mode runs, so that whatever they create or print finds the language already
  // set.
  pg::setEnvironmentLanguage([&env](const char* name) { return env.raw(name); });
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return desktop(argc, argv, env);
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const Command& c : kCommands)
    if (command == c.name) return c.run(rest, env);
  if (pg::isControlCommand(command)) return control(args, env);
  std::fprintf(stderr, "pellory-garden: unknown command '%s'\n", command.c_str());
  usage(stderr);
  return 2;
}
