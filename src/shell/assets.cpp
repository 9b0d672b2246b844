/*
 * Turns addresses under the application origin into embedded resources and their media types. Both
 * the origin checks and the path extraction read a URL through the same parse helper, which
 * lowercases scheme and host and rejects an address without a host. A path accepted by asset_path
 * starts with a slash, so Asset::find can append it directly to the resource prefix.
 */
#include "shell/assets.h"

#include <gio/gio.h>

#include <array>
#include <cctype>
#include <utility>

namespace odl::shell {
namespace {

// Where the build puts the page's folder among the embedded resources.
constexpr std::string_view kPagePrefix = "/odl/page";

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, hence the cast through unsigned char for bytes
  // above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct ParsedUri {
  std::string scheme;
  std::string host;
  int port = -1;
  std::string path;  // still percent-encoded
};

std::optional<ParsedUri> parse(std::string_view url) {
  std::string text(url);
  // Keeping the path encoded lets asset_path tell an escaped slash from a real separator.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (uri == nullptr) return std::nullopt;
  ParsedUri parsed;
  // The host is null for an address such as "mailto:x"; it becomes empty here and is refused
  // below, after the GUri is released.
  const char* host = g_uri_get_host(uri);
  parsed.scheme = lower(g_uri_get_scheme(uri));
  parsed.host = lower(host != nullptr ? host : "");
  parsed.port = g_uri_get_port(uri);
  parsed.path = g_uri_get_path(uri);
  g_uri_unref(uri);
  if (parsed.host.empty()) return std::nullopt;
  return parsed;
}

}  // namespace

std::string app_url(std::string_view page) {
  return std::string(kAppOrigin) + "/" + std::string(page);
}

bool same_origin(std::string_view url, std::string_view origin) {
  auto a = parse(url);
  auto b = parse(origin);
  // A missing port is -1 and matches only another missing port.
  return a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port;
}

std::optional<std::string> origin_of(std::string_view url) {
  auto parsed = parse(url);
  if (!parsed) return std::nullopt;
  std::string origin = parsed->scheme + "://" + parsed->host;
  if (parsed->port >= 0) origin += ":" + std::to_string(parsed->port);
  return origin;
}

std::optional<std::string> asset_path(std::string_view url) {
  if (!same_origin(url, kAppOrigin)) return std::nullopt;
  // same_origin has already parsed this url successfully, so `parsed` holds a value.
  auto parsed = parse(url);
  // An escaped "/" and a NUL are refused by the decoder itself.
  char* decoded = g_uri_unescape_string(parsed->path.c_str(), "/");
  if (decoded == nullptr) return std::nullopt;
  std::string path(decoded);
  g_free(decoded);

  if (path.empty() || path == "/") return std::string("/index.html");
  if (path.front() != '/' || path.find('\\') != std::string::npos) return std::nullopt;
  std::size_t start = 1;
  // The bound includes path.size() so that a trailing slash yields a last, empty segment: "/a/"
  // has size 3, start goes from 1 to 3, and the empty segment is refused.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment(path.data() + start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }
  return path;
}

std::string_view content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot counts only after the last slash: "/v1.2/readme" has its dot at 3 and slash at 5, so it
  // gets the fallback type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string extension = lower(path.substr(dot));
    for (const auto& [ext, type] : kTypes) {
      if (ext == extension) return type;
    }
  }
  return "application/octet-stream";
}

Asset Asset::find(const std::string& path) {
  std::string resource = std::string(kPagePrefix) + path;
  // The lookup returns a new reference, or null when nothing matches; the Asset owns it from here.
  return Asset(g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

Asset::~Asset() {
  // Null after a failed lookup or a move, when there is no reference to release.
  if (bytes_ != nullptr) g_bytes_unref(bytes_);
}

}  // namespace odl::shell
