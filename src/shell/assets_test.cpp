/*
 * Pins down how URLs turn into asset paths, how two origins are compared and which content type a
 * path gets. The tests call free functions and share no state, so their order does not matter. The
 * table tests stream the URL into the check, so a failure names its input.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace odl::shell {
namespace {

TEST(AssetPath, TakesThePathOfTheApplicationOrigin) {
  // Scheme and host match in either case, an empty path stands for the index page, and query and
  // fragment are cut off before the path is used. Surplus parent segments stop at the root instead
  // of failing.
  const std::pair<const char*, const char*> cases[] = {
      {"odl://app/index.html", "/index.html"},
      {"odl://app/", "/index.html"},
      {"odl://app", "/index.html"},
      {"odl://APP/assets/index-abc.js", "/assets/index-abc.js"},
      {"ODL://app/assets/index-abc.css?v=2#top", "/assets/index-abc.css"},
      {"odl://app/assets/a%20b.png", "/assets/a b.png"},
      // Dot segments, plain or escaped, resolve inside the asset folder.
      {"odl://app/a/../index.html", "/index.html"},
      {"odl://app/../../etc/passwd", "/etc/passwd"},
      {"odl://app/%2e%2e/secret", "/secret"},
      {"odl://app/assets/%2E/x.js", "/assets/x.js"},
  };
  for (const auto& [url, path] : cases) {
    EXPECT_EQ(asset_path(url), std::optional<std::string>(path)) << url;
  }
}

// The port is part of the origin, so `app:8080` is refused. An escaped slash is refused although
// `%20` and `%2e` are decoded: decoding it would add a separator that the URL's own structure does
// not have.
TEST(AssetPath, RefusesOtherOriginsAndEscapes) {
  for (const char* url : {
           "odl://other/index.html",
           "odl://app:8080/index.html",
           "http://app/index.html",
           "file:///etc/passwd",
           "odl:index.html",
           "odl://app/assets%2Fx.js",
           "odl://app/a%00b",
           "odl://app/a\\b",
           "odl://app//index.html",
           "not a url",
       }) {
    EXPECT_EQ(asset_path(url), std::nullopt) << url;
  }
}

TEST(Origin, ComparesSchemeHostAndPort) {
  EXPECT_TRUE(same_origin("odl://app/index.html", kAppOrigin));
  EXPECT_TRUE(same_origin("odl://App/x#y", "odl://app"));
  EXPECT_TRUE(same_origin("http://localhost:1420/src/main.tsx", "http://localhost:1420"));
  EXPECT_FALSE(same_origin("http://localhost:1421/", "http://localhost:1420"));
  EXPECT_FALSE(same_origin("https://localhost:1420/", "http://localhost:1420"));
  // The host begins with `app`, so a plain prefix comparison would take it for the application.
  EXPECT_FALSE(same_origin("odl://app.evil/index.html", kAppOrigin));
  EXPECT_FALSE(same_origin("about:blank", kAppOrigin));
  EXPECT_FALSE(same_origin("", kAppOrigin));

  EXPECT_EQ(origin_of("http://localhost:1420/"), std::optional<std::string>("http://localhost:1420"));
  EXPECT_EQ(origin_of("odl://app/index.html"), std::optional<std::string>("odl://app"));
  EXPECT_EQ(origin_of("data:text/plain,x"), std::nullopt);
  EXPECT_EQ(app_url("index.html"), "odl://app/index.html");
}

TEST(ContentType, FollowsTheExtension) {
  EXPECT_EQ(content_type("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type("/assets/index-x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type("/assets/index-x.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type("/assets/logo.svg"), "image/svg+xml");
  EXPECT_EQ(content_type("/assets/font.woff2"), "font/woff2");
  // The dot belongs to the folder; the last segment, `blob`, has no extension and gets the
  // fallback type.
  EXPECT_EQ(content_type("/assets.d/blob"), "application/octet-stream");
  EXPECT_EQ(content_type("/LICENSE"), "application/octet-stream");
}

TEST(Asset, IsEmptyWhenNotEmbedded) {
  EXPECT_FALSE(Asset::find("/no/such/file.js"));
}

}  // namespace
}  // namespace odl::shell
