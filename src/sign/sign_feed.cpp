/*
 * Decodes the sign's feed from JSON, chooses which language's texts to show, and supplies a
 * built-in feed. Decoding is all or nothing: decodeSignFeed checks the outer object and passes
 * each entry to decodeAd, and one wrong type anywhere among the known keys rejects the whole
 * document. Comparison treats texts as equal when they differ only in how Unicode composes their
 * characters, so two such feeds count as the same.
 */
#include "sign/sign_feed.h"

#include <utf8proc.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/locale/language.h"

namespace pg {
namespace {

using nlohmann::json;

// Sets `out` from an optional text key; false when the key holds another type.
bool optionalText(const json& object, const char* key, std::optional<std::string>& out) {
  const auto it = object.find(key);
  // A missing key and an explicit null mean the same, and both leave `out` as it was.
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool requiredText(const json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  // Unlike the optional case, null is refused here; an empty string is accepted.
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<SignAd> decodeAd(const json& j) {
  if (!j.is_object()) return std::nullopt;
  SignAd ad;
  if (!requiredText(j, "title", ad.title) || !requiredText(j, "subtitle", ad.subtitle) ||
      !optionalText(j, "label", ad.label) || !optionalText(j, "imageURL", ad.imageURL) ||
      !optionalText(j, "linkURL", ad.linkURL) || !optionalText(j, "linkTitle", ad.linkTitle) ||
      !optionalText(j, "bundledImage", ad.bundledImage) ||
      !optionalText(j, "title_en", ad.title_en) ||
      !optionalText(j, "subtitle_en", ad.subtitle_en) ||
      !optionalText(j, "linkTitle_en", ad.linkTitle_en))
    return std::nullopt;
  return ad;
}

// Brings canonically equivalent spellings to the same bytes: é as one code point (C3 A9) and as e
// with a combining accent (65 CC 81) both become 65 CC 81. The length is passed explicitly, so the
// view needs no terminating NUL.
std::string nfd(std::string_view s) {
  utf8proc_uint8_t* out = nullptr;
  const auto n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), utf8proc_ssize_t(s.size()),
                   &out, utf8proc_option_t(UTF8PROC_DECOMPOSE | UTF8PROC_STABLE));
  if (n < 0) return std::string(s);  // not UTF-8: only the same bytes are equal
  std::string result(reinterpret_cast<const char*>(out), size_t(n));
  // utf8proc allocates the buffer with malloc and leaves it to the caller, so it is freed once
  // copied.
  std::free(out);
  return result;
}

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // An absent text differs from an empty one; after this line both are present or both absent.
  if (a.has_value() != b.has_value()) return false;
  return !a || canonicallyEqual(*a, *b);
}

SignFeed makeBuiltIn() {
  // Both links of the built-in feed are built from this host, so they change together with it.
  const std::string site = "https://" + std::string(signMakerHost()) + "/";
  SignAd ad;
  ad.title = "デスクトップ育成ゲーム";
  ad.subtitle = "この看板の広告主を募集中（メニューから）";
  ad.label = "PR";
  ad.linkURL = site;
  ad.linkTitle = "Pellory";
  ad.bundledImage = "sign-pellory";
  ad.title_en = "A garden on your desktop";
  ad.subtitle_en = "Advertise here — see the menu";
  ad.linkTitle_en = "Pellory";
  SignFeed feed;
  feed.rotateSeconds = 90;
  feed.advertiseURL = site + "#connect";
  feed.ads.push_back(std::move(ad));
  return feed;
}

}  // namespace

std::string_view signMakerHost() {
  // The host is fixed at build time by this macro, which must expand to text that outlives the
  // returned view.
  return PG_SIGN_MAKER_HOST;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  // Identical bytes are the cheap case and skip both normalizations.
  return a == b || nfd(a) == nfd(b);
}

const std::string& SignAd::shownTitle(bool japanese) const {
  // Both branches name stored strings, so the result is a reference into this ad and is valid only
  // while the ad lives unchanged.
  return !japanese && title_en ? *title_en : title;
}

const std::string& SignAd::shownSubtitle(bool japanese) const {
  return !japanese && subtitle_en ? *subtitle_en : subtitle;
}

const std::string& SignAd::shownLinkTitle(bool japanese) const {
  if (japanese) return linkTitle ? *linkTitle : title;
  // A base-language sponsor name beats the English title.
  if (linkTitle_en) return *linkTitle_en;
  // With linkTitle set, linkTitle_en absent and title_en set, an English reader still gets
  // linkTitle.
  if (linkTitle) return *linkTitle;
  return title_en ? *title_en : title;
}

const std::string& SignAd::shownTitle() const {
  return shownTitle(isJapanese());
}
const std::string& SignAd::shownSubtitle() const {
  return shownSubtitle(isJapanese());
}
const std::string& SignAd::shownLinkTitle() const {
  return shownLinkTitle(isJapanese());
}

const SignFeed& SignFeed::builtIn() {
  // Built on the first call and kept, so references to it and to its ad stay valid while the
  // program runs.
  static const SignFeed feed = makeBuiltIn();
  return feed;
}

const SignAd& SignFeed::builtInAd() {
  // front() needs a non-empty list, which makeBuiltIn guarantees by adding one ad.
  return builtIn().ads.front();
}

// Every field decodeAd reads takes part; a field added there has to be added here, or changes to
// it go unnoticed.
bool operator==(const SignAd& a, const SignAd& b) {
  return canonicallyEqual(a.title, b.title) && canonicallyEqual(a.subtitle, b.subtitle) &&
         sameText(a.label, b.label) && sameText(a.imageURL, b.imageURL) &&
         sameText(a.linkURL, b.linkURL) && sameText(a.linkTitle, b.linkTitle) &&
         sameText(a.bundledImage, b.bundledImage) && sameText(a.title_en, b.title_en) &&
         sameText(a.subtitle_en, b.subtitle_en) && sameText(a.linkTitle_en, b.linkTitle_en);
}

bool operator==(const SignFeed& a, const SignFeed& b) {
  // The ads are compared in order, so the same ads rearranged make a different feed.
  return a.rotateSeconds == b.rotateSeconds && sameText(a.advertiseURL, b.advertiseURL) &&
         a.ads == b.ads;
}

std::optional<SignFeed> decodeSignFeed(std::string_view document) {
  // No exceptions: a parse error (invalid UTF-8 included) is a discarded value.
  const json j = json::parse(document.begin(), document.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  SignFeed feed;
  // Without the key, or with null, rotateSeconds keeps the default from SignFeed; a number in
  // quotes rejects the document.
  if (const auto it = j.find("rotateSeconds"); it != j.end() && !it->is_null()) {
    if (!it->is_number()) return std::nullopt;
    feed.rotateSeconds = it->get<double>();
  }
  if (!optionalText(j, "advertiseURL", feed.advertiseURL)) return std::nullopt;
  const auto ads = j.find("ads");
  // The list itself is required but may be empty, which gives a feed with no ads.
  if (ads == j.end() || !ads->is_array()) return std::nullopt;
  feed.ads.reserve(ads->size());
  for (const json& entry : *ads) {
    auto ad = decodeAd(entry);
    // One bad entry discards the ads already decoded too, so callers never receive a partial feed.
    if (!ad) return std::nullopt;
    feed.ads.push_back(std::move(*ad));
  }
  return feed;
}

}  // namespace pg
