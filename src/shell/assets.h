// The page's files, compiled into the executable, and the origin they are
// served from.
//
// The build compresses the page's folder into the executable; each file is
// looked up by its absolute path ("/index.html", "/assets/index-HASH.js") and
// decompressed when it is served.
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

namespace odl::shell {

// The application's own URI scheme and origin.
inline constexpr std::string_view kAppScheme = "odl";
inline constexpr std::string_view kAppOrigin = "odl://app";

// The address of a page of the embedded assets ("index.html" -> "odl://app/index.html").
std::string app_url(std::string_view page);

// Whether `url` belongs to `origin` (scheme, host and port alike, the scheme
// and host in any case). Anything that does not parse belongs to no origin.
bool same_origin(std::string_view url, std::string_view origin);

// The origin of an absolute address ("http://localhost:1420/x" ->
// "http://localhost:1420"), or nullopt when it has none.
std::optional<std::string> origin_of(std::string_view url);

// The asset path that an address of the application origin asks for: the
// path alone, percent-decoded, with "/" standing for "/index.html". Nullopt
// for another origin and for paths that could leave the asset folder.
std::optional<std::string> asset_path(std::string_view url);

// The media type an asset is served with, by its extension.
std::string_view content_type(std::string_view path);

// One embedded file, decompressed; empty when there is none at that path.
class Asset {
 public:
  static Asset find(const std::string& path);
  Asset(Asset&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = nullptr; }
  Asset& operator=(Asset&&) = delete;
  ~Asset();

  explicit operator bool() const { return bytes_ != nullptr; }
  GBytes* bytes() const { return bytes_; }

 private:
  explicit Asset(GBytes* bytes) : bytes_(bytes) {}
  GBytes* bytes_;
};

}  // namespace odl::shell
