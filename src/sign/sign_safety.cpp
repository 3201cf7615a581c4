#include "sign/sign_safety.h"

#include <curl/curl.h>
#include <utf8proc.h>

#include <memory>
#include <vector>

namespace pg::SignSafety {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlText {
  char* p = nullptr;
  ~CurlText() { curl_free(p); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which) {
  CurlText t;
  if (curl_url_get(u, which, &t.p, 0) != CURLUE_OK || t.p == nullptr) return std::nullopt;
  return std::string(t.p);
}

bool isLineBreak(utf8proc_int32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// Walks `text` one extended grapheme cluster at a time: fn(cluster bytes, first code
// point) returns false to stop.
template <class Fn>
void eachCharacter(std::string_view text, Fn fn) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const utf8proc_ssize_t n = utf8proc_ssize_t(text.size());
  utf8proc_ssize_t i = 0;
  std::string cluster;
  utf8proc_int32_t first = -1, previous = -1, state = 0;
  while (i < n) {
    utf8proc_int32_t c = -1;
    const utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &c);
    if (len <= 0) {
      ++i;  // a stray byte is no character
      continue;
    }
    if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, c, &state)) {
      if (!fn(std::string_view(cluster), first)) return;
      cluster.clear();
      first = -1;
    }
    if (first < 0) first = c;
    cluster.append(text.substr(size_t(i), size_t(len)));
    previous = c;
    i += len;
  }
  if (!cluster.empty()) fn(std::string_view(cluster), first);
}

// The host exactly as `text` spells it: between "scheme://" (and any "user@") and the
// port or the path; empty when the text has no such authority.
std::string_view writtenHost(std::string_view text) {
  const size_t slashes = text.find("://");
  if (slashes == std::string_view::npos || text.find_first_of("/?#@") < slashes) return {};
  std::string_view rest = text.substr(slashes + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest.substr(0, rest.find(':'));
}

}  // namespace

std::optional<Address> parseAddress(std::string_view text) {
  // The parser wants a C string; an embedded NUL is no address.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return std::nullopt;
  const std::string s(text);
  if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  Address a;
  auto url = part(u.get(), CURLUPART_URL);
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  if (!url || !scheme) return std::nullopt;
  a.url = std::move(*url);
  a.scheme = std::move(*scheme);
  a.host = part(u.get(), CURLUPART_HOST).value_or("");
  return a;
}

std::optional<Address> https(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The parser lower-cases the scheme, so it is compared as written.
  if (!text->starts_with("https:")) return std::nullopt;
  auto a = parseAddress(*text);
  if (!a || a->scheme != "https" || a->host.empty()) return std::nullopt;
  return a;
}

std::optional<Address> feedAddress(std::string_view text) {
  auto a = parseAddress(text);
  if (!a) return std::nullopt;
  if (text.starts_with("https:") && a->scheme == "https") return a;
  // The parser turns 127.1, 2130706433 and 0x7f.0.0.1 into 127.0.0.1, so the host is
  // judged as written as well as parsed.
  if (a->host == "127.0.0.1" && writtenHost(text) == "127.0.0.1") return a;
  return std::nullopt;
}

std::string firstCharacters(std::string_view text, size_t count) {
  std::string out;
  size_t kept = 0;
  eachCharacter(text, [&](std::string_view cluster, utf8proc_int32_t) {
    if (kept == count) return false;
    out.append(cluster);
    ++kept;
    return true;
  });
  return out;
}

std::string cut(std::string_view text) {
  std::string out;
  size_t kept = 0;
  eachCharacter(text, [&](std::string_view cluster, utf8proc_int32_t first) {
    if (isLineBreak(first)) return true;
    if (kept == maxText) return false;
    out.append(cluster);
    ++kept;
    return true;
  });
  return out;
}

SignAd clean(const SignAd& ad) {
  auto cutOptional = [](const std::optional<std::string>& s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    return cut(*s);
  };
  auto httpsOnly = [](const std::optional<std::string>& s) -> std::optional<std::string> {
    if (!https(s)) return std::nullopt;
    return s;  // stored as it came
  };
  SignAd out;
  out.title = cut(ad.title);
  out.subtitle = cut(ad.subtitle);
  if (ad.label) out.label = firstCharacters(*ad.label, maxLabel);
  out.imageURL = httpsOnly(ad.imageURL);
  out.linkURL = httpsOnly(ad.linkURL);
  out.linkTitle = cutOptional(ad.linkTitle);
  out.title_en = cutOptional(ad.title_en);
  out.subtitle_en = cutOptional(ad.subtitle_en);
  out.linkTitle_en = cutOptional(ad.linkTitle_en);
  return out;
}

}  // namespace pg::SignSafety
