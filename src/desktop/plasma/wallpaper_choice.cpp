/*
 * Switches Plasma's desktops to the plugin's wallpaper and back by having plasmashell evaluate
 * scripts over D-Bus. Turning active sends the takeover script, and its answer supplies the
 * records needed to undo it, which are stored in the settings at once. Turning inactive sends the
 * restore script, and a valid answer clears those records. If that fails they stay, and restoring
 * is tried again at the next start or when plasmashell registers anew. calls_ numbers the
 * requests, so that the answer to an overtaken one is ignored.
 */
#include "desktop/plasma/wallpaper_choice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/defaults/defaults.h"
#include "platform/log/log.h"

namespace pg::plasma {

namespace {
constexpr const char* kKey = "plasmaWallpapers";
const QString kService = QStringLiteral("org.kde.plasmashell");

QDBusMessage scriptCall(const std::string& script) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/PlasmaShell"),
                                                     QStringLiteral("org.kde.PlasmaShell"),
                                                     QStringLiteral("evaluateScript"));
  call << QString::fromStdString(script);
  return call;
}
}  // namespace

WallpaperChoice::WallpaperChoice(Defaults& settings, std::string plugin)
    : settings_(settings),
      plugin_(std::move(plugin)),
      watcher_(kService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration) {
  load();
  connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    // A new plasmashell: its desktops may show anything; ours take over again,
    // and a program that is not showing a scene puts back what it still owes.
    if (active_)
      takeOver();
    else if (!saved_.empty())
      restore(false);
  });
  // Left over from a program that did not get to put them back.
  if (!saved_.empty()) restore(false);
}

WallpaperChoice::~WallpaperChoice() = default;

void WallpaperChoice::load() {
  const auto stored = settings_.object(kKey);
  if (!stored) return;
  int dropped = 0;
  saved_ = savedFromJson(stored->value("saved", nlohmann::json()), dropped);
  if (dropped) log("plasma: " + std::to_string(dropped) + " stored wallpaper record(s) unusable");
  const auto declined = stored->value("declined", nlohmann::json::array());
  // Stored settings may hold anything: entries that are not integers are passed over, and no more
  // than 64 are taken.
  if (declined.is_array())
    for (const auto& id : declined)
      if (id.is_number_integer() && declined_.size() < 64) declined_.push_back(id.get<int>());
}

void WallpaperChoice::store() {
  settings_.setObject(kKey, {{"saved", toJson(saved_)}, {"declined", declined_}});
}

void WallpaperChoice::setActive(bool active) {
  PG_CHECK_THREAD(mainThread_);
  if (active == active_) return;
  active_ = active;
  if (active_)
    takeOver();
  else
    restore(false);
}

void WallpaperChoice::takeOver() {
  // The newest number wins: if takeover 1 is still unanswered when restore 2 is sent, the answer
  // to 1 is ignored.
  const uint64_t call = ++calls_;
  auto* watch = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(scriptCall(
                                                takeoverScript(plugin_, saved_, declined_))),
                                            this);
  connect(watch, &QDBusPendingCallWatcher::finished, this, [this, watch, call] {
    // Deferred, because the watcher is still emitting the signal that runs this code.
    watch->deleteLater();
    QDBusPendingReply<QString> reply = *watch;
    if (reply.isError()) {
      // No plasmashell yet: it is taken over when it comes.
      log("plasma: wallpaper not switched: " + reply.error().message().toStdString());
      return;
    }
    // The number alone is not enough: restore returns without taking a new one when nothing is
    // saved, and then only active_ shows that the takeover is no longer wanted.
    if (call != calls_ || !active_) return;
    std::string why;
    auto result = parseTakeover(reply.value().toStdString(), why);
    if (!why.empty()) log("plasma: " + why);
    if (!result) return;
    // The saved records are replaced by the script's answer, while declined desktops are added to
    // those already known, without duplicates.
    saved_ = result->saved;
    for (int id : result->declined)
      if (std::find(declined_.begin(), declined_.end(), id) == declined_.end()) {
        log("plasma: desktop " + std::to_string(id) + " was given another wallpaper; left alone");
        declined_.push_back(id);
      }
    store();
  });
}

void WallpaperChoice::restore(bool wait) {
  // Nothing is owed, so plasmashell is not asked at all.
  if (saved_.empty()) return;
  const uint64_t call = ++calls_;
  const QDBusMessage message = scriptCall(restoreScript(plugin_, saved_));
  if (wait) {
    // Blocks this thread for at most 3 seconds. On an error or an empty answer saved_ stays as it
    // is, in memory and in the settings.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      restored(reply.arguments().first().toString());
    else
      log("plasma: previous wallpaper not put back now (kept for the next start): " +
          reply.errorMessage().toStdString());
    return;
  }
  auto* watch = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
  connect(watch, &QDBusPendingCallWatcher::finished, this, [this, watch, call] {
    watch->deleteLater();
    QDBusPendingReply<QString> reply = *watch;
    if (reply.isError()) {
      log("plasma: previous wallpaper not put back yet: " + reply.error().message().toStdString());
      return;
    }
    if (call == calls_ && !active_) restored(reply.value());
  });
}

void WallpaperChoice::restored(const QString& printed) {
  // Parsing without exceptions: broken JSON gives a discarded value, which is no array and takes
  // the branch below. The records then survive for another attempt.
  const nlohmann::json ids = nlohmann::json::parse(printed.toStdString(), nullptr, false);
  if (!ids.is_array()) {
    log("plasma: unexpected answer putting wallpapers back: " + printed.left(200).toStdString());
    return;
  }
  // Desktops gone meanwhile have nothing to put back either.
  saved_.clear();
  store();
}

void WallpaperChoice::restoreNow() {
  PG_CHECK_THREAD(mainThread_);
  // Cleared first, so that a takeover answer still under way is ignored when it arrives. The
  // blocking call then settles the restore before this returns.
  active_ = false;
  restore(true);
}

}  // namespace pg::plasma
