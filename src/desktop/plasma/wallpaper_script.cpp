/*
 * Builds the two JavaScript texts as strings and checks records that come back as JSON. The
 * records go round in a circle: the takeover script prints them, parseTakeover passes them through
 * savedFromJson, and toJson writes them into the next script or the stored form. toJson, savedFrom
 * and the JavaScript share the keys "desktop", "plugin" and "settings", so a renamed key must
 * change in all three. The functions keep no state between calls.
 */
#include "desktop/plasma/wallpaper_script.h"

#include <cctype>

namespace pg::plasma {

namespace {

// A JSON text that is also a safe JavaScript literal: ASCII only, so not even
// U+2028 can break the line it sits on.
std::string literal(const nlohmann::json& value) {
  // Indent -1 keeps the text on one line; with `replace`, invalid UTF-8 becomes U+FFFD where dump
  // would otherwise throw.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

bool validPlugin(const std::string& id) {
  if (id.empty() || id.size() > 200) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
      return false;
  return true;
}

// Flat values only, as the takeover script records them. One bad entry refuses the whole record.
bool validSettings(const nlohmann::json& settings) {
  if (!settings.is_object() || settings.size() > 200) return false;
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    if (it.key().empty() || it.key().size() > 200) return false;
    const auto& v = it.value();
    if (!(v.is_string() || v.is_number() || v.is_boolean())) return false;
    if (v.is_string() && v.get_ref<const std::string&>().size() > 64 * 1024) return false;
  }
  return true;
}

std::optional<SavedWallpaper> savedFrom(const nlohmann::json& r) {
  if (!r.is_object()) return std::nullopt;
  auto id = r.find("desktop"), plugin = r.find("plugin"), settings = r.find("settings");
  if (id == r.end() || !id->is_number_integer() || plugin == r.end() || !plugin->is_string())
    return std::nullopt;
  SavedWallpaper s;
  const auto desktop = id->get<int64_t>();
  // Checked before narrowing to int: 4294967297 is refused here, where a 32-bit int would turn it
  // into desktop 1.
  if (desktop < 0 || desktop > 1'000'000) return std::nullopt;
  s.desktop = int(desktop);
  s.plugin = plugin->get<std::string>();
  // Missing settings count as empty; settings present but not an object, such as null, fail the
  // check below.
  s.settings = settings == r.end() ? nlohmann::json::object() : *settings;
  if (!validPlugin(s.plugin) || !validSettings(s.settings)) return std::nullopt;
  return s;
}

}  // namespace

nlohmann::json toJson(const std::vector<SavedWallpaper>& saved) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& s : saved)
    out.push_back({{"desktop", s.desktop}, {"plugin", s.plugin}, {"settings", s.settings}});
  return out;
}

std::vector<SavedWallpaper> savedFromJson(const nlohmann::json& stored, int& dropped) {
  std::vector<SavedWallpaper> saved;
  dropped = 0;
  if (!stored.is_array()) {
    // Null means nothing was stored, so nothing was lost.
    dropped = stored.is_null() ? 0 : 1;
    return saved;
  }
  for (const auto& r : stored) {
    // Good records past the 64th count as dropped too: 66 good ones give 64 saved and `dropped` 2.
    if (auto s = savedFrom(r); s && saved.size() < 64)
      saved.push_back(*s);
    else
      dropped++;
  }
  return saved;
}

std::string takeoverScript(const std::string& plugin, const std::vector<SavedWallpaper>& saved,
                           const std::vector<int>& declined) {
  // Settings are read before the plugin is switched, with the config group naming the old plugin.
  // If `saved` holds desktop 3 and it now shows another plugin, 3 is printed under declined and
  // its record is left out of saved. Ids already in `declined` are not printed again, so the
  // answer holds only new ones.
  return "var ours = " + literal(plugin) + ";\n" +  //
         "var saved = " + literal(toJson(saved)) + ";\n" + "var declined = " + literal(declined) +
         ";\n" +
         R"(var out = {saved: [], declined: []};
function savedFor(id) {
  for (var i = 0; i < saved.length; ++i) if (saved[i].desktop === id) return saved[i];
  return null;
}
desktops().forEach(function (d) {
  if (declined.indexOf(d.id) >= 0) return;
  var before = savedFor(d.id);
  if (d.wallpaperPlugin === ours) {
    if (before) out.saved.push(before);
    return;
  }
  if (before) {
    out.declined.push(d.id);
    return;
  }
  var record = {desktop: d.id, plugin: d.wallpaperPlugin, settings: {}};
  d.currentConfigGroup = ["Wallpaper", d.wallpaperPlugin, "General"];
  d.configKeys.forEach(function (k) {
    var v = d.readConfig(k);
    if (typeof v === "string" || typeof v === "number" || typeof v === "boolean")
      record.settings[k] = v;
    else if (v !== undefined && v !== null)
      record.settings[k] = String(v);
  });
  d.wallpaperPlugin = ours;
  out.saved.push(record);
});
print(JSON.stringify(out));
)";
}

std::string restoreScript(const std::string& plugin, const std::vector<SavedWallpaper>& saved) {
  // Desktops that are gone or show another plugin are skipped, and their ids are not printed. The
  // group is set to the old plugin before its keys are written.
  return "var ours = " + literal(plugin) + ";\n" +  //
         "var saved = " + literal(toJson(saved)) + ";\n" +
         R"(var restored = [];
saved.forEach(function (r) {
  var d = desktopById(r.desktop);
  if (!d || d.wallpaperPlugin !== ours) return;
  d.wallpaperPlugin = r.plugin;
  d.currentConfigGroup = ["Wallpaper", r.plugin, "General"];
  for (var k in r.settings) d.writeConfig(k, r.settings[k]);
  restored.push(r.desktop);
});
print(JSON.stringify(restored));
)";
}

std::optional<Takeover> parseTakeover(const std::string& printed, std::string& why) {
  const nlohmann::json j = nlohmann::json::parse(printed, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    why = "plasmashell's answer is not JSON: " + printed.substr(0, 200);
    return std::nullopt;
  }
  Takeover t;
  int dropped = 0;
  t.saved = savedFromJson(j.value("saved", nlohmann::json::array()), dropped);
  // `why` can be filled on success as well, so callers must test the returned optional.
  if (dropped) why = std::to_string(dropped) + " desktop(s) reported wrongly, left out";
  const auto declined = j.value("declined", nlohmann::json::array());
  if (declined.is_array())
    for (const auto& id : declined)
      if (id.is_number_integer()) t.declined.push_back(id.get<int>());
  return t;
}

}  // namespace pg::plasma
