/*
 * Runs the parser on the packaged configuration file itself, so a change to either the file or the
 * parser shows here. The first two tests compare the values read with fixed expectations. The
 * refusal test mostly uses with(), which changes one value in an otherwise good configuration, so
 * that a refusal comes from that value. ODL_CONFIG_FILE must be defined as the file's path when
 * this is compiled.
 */
#include "shell/config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "json/json.h"

namespace odl::shell {
namespace {

// A file that cannot be opened gives an empty text, which parse_context() refuses, so the tests
// that assert success then fail.
std::string packaged_text() {
  std::ifstream in(ODL_CONFIG_FILE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PackagedConfig, HoldsTheApplicationAndItsOneWindow) {
  Result<AppContext> context = parse_context(packaged_text());
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_EQ(context->product_name, "odl");
  EXPECT_EQ(context->identifier, "odl.journal");
  EXPECT_EQ(context->dev_url, "http://localhost:1420/");

  const WindowConfig& w = context->window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "odl. — личный дневник");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 840);
  EXPECT_EQ(w.min_width, 640);
  EXPECT_EQ(w.min_height, 540);
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.decorations);
  EXPECT_EQ(w.theme, protocol::Theme::dark);
  EXPECT_EQ(w.background, (Rgb{0x17, 0x17, 0x1D}));
  EXPECT_FALSE(w.devtools);
  EXPECT_EQ(w.icon, "icon.png");

  EXPECT_EQ(context->commands, (std::vector<std::string>{"dispatch", "keyboard_state"}));
}

TEST(PackagedConfig, PolicyIsTheTenDirectivesInOrder) {
  Result<AppContext> context = parse_context(packaged_text());
  ASSERT_TRUE(context.ok()) << context.error();
  // Compared as one text, so the order of the directives and the separators count as well as the
  // sources.
  EXPECT_EQ(context->csp,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' blob: data:; connect-src 'none'; font-src 'self'; object-src 'none'; "
            "frame-src 'none'; base-uri 'none'; form-action 'none'");
}

// Replaces the value at `path` (object keys) in the packaged configuration.
std::string with(const std::vector<std::string>& path, json::Value value) {
  json::Value config = json::parse(packaged_text()).value();
  json::Value* at = &config;
  // Stops one step early, at the parent of the value to change. For `windows`, `0`, `label` it
  // steps to the list and then to its first element, and `label` is looked up below. The steps in
  // between must exist, as a failed find() would leave `at` null.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    at = path[i] == "0" ? &at->as_array().front() : at->find(path[i]);
  }
  // A last key that is absent is added instead; that is how `extra` and `frameless` become unknown
  // keys.
  if (json::Value* old = at->find(path.back())) {
    *old = std::move(value);
  } else {
    at->add(path.back(), std::move(value));
  }
  return json::write(config);
}

TEST(PackagedConfig, RefusesEveryMistake) {
  const std::string packaged = packaged_text();
  json::Value two_windows = json::parse(packaged).value().find("windows")->as_array();
  // The second window is a copy of the valid first one, so only their number is wrong.
  two_windows.as_array().push_back(two_windows.as_array().front());
  // The second word hides a further directive behind a semicolon.
  json::Value bad_directive = json::Array{json::Array{"script-src", "'self'; object-src *"}};

  const std::vector<std::string> broken = {
      "",
      "[]",
      packaged + "x",
      with({"extra"}, 1),
      with({"productName"}, 5),
      with({"identifier"}, "odl"),
      with({"windows"}, two_windows),
      with({"windows"}, json::Array{}),
      with({"windows", "0", "label"}, "other"),
      with({"windows", "0", "width"}, 100),
      with({"windows", "0", "minHeight"}, 0),
      with({"windows", "0", "height"}, -840),
      with({"windows", "0", "theme"}, "Dark"),
      with({"windows", "0", "backgroundColor"}, "#17171"),
      with({"windows", "0", "url"}, "../secret.html"),
      with({"windows", "0", "devtools"}, "false"),
      with({"windows", "0", "frameless"}, true),
      with({"security", "csp"}, json::Array{}),
      with({"security", "csp"}, bad_directive),
      with({"security", "csp"}, json::Array{json::Array{"default-src"}}),
      with({"permissions", "main"}, json::Array{"dispatch", 1}),
      with({"build", "frontendDist"}, ""),
  };
  for (const std::string& text : broken) {
    // Checks only that the text is refused, not which failure is reported.
    EXPECT_FALSE(parse_context(text).ok()) << text;
  }
}

TEST(Colour, ReadsHexTriplets) {
  EXPECT_EQ(parse_colour("#17171D").value(), (Rgb{0x17, 0x17, 0x1D}));
  EXPECT_EQ(parse_colour("#eeeff3").value(), (Rgb{0xEE, 0xEF, 0xF3}));
  // Covers a missing `#`, one digit too few, one too many and a letter beyond F.
  for (const char* bad : {"", "#", "17171D", "#17171", "#17171DD", "#1717G0", "rgb(1,2,3)"}) {
    EXPECT_FALSE(parse_colour(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace odl::shell
