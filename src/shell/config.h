// The packaged configuration: the constant description of the application
// that the executable carries (config/odl.json, embedded at build time).
//
// Nothing in it is read from disk, the command line or the environment, and
// nothing in it changes while the application runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "desktop/desktop.h"

namespace odl::shell {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct WindowConfig {
  std::string label;               // "main"
  std::string url;                 // the page, relative to the application origin
  std::string title;
  int width = 0;                   // inner size at creation, logical pixels
  int height = 0;
  int min_width = 0;               // smallest inner size
  int min_height = 0;
  bool visible = false;            // shown at creation
  bool resizable = true;
  bool decorations = true;
  protocol::Theme theme = protocol::Theme::dark;
  Rgb background;
  bool devtools = false;
  std::string icon;                // name of the embedded window icon
};

struct AppContext {
  std::string product_name;        // "odl"
  std::string identifier;          // "odl.journal"
  std::string dev_url;             // the page's development server
  WindowConfig window;             // the one window
  std::string csp;                 // the content-security policy, one text
  std::vector<std::string> commands;  // what the page in the window may call
};

// Reads a configuration text. Every key is required and no other is taken,
// so a mistake in the packaged file stops the start instead of going unseen.
Result<AppContext> parse_context(std::string_view json_text);

// The packaged configuration carried by the executable.
Result<AppContext> build_context();

// "#RRGGBB" (either case).
Result<Rgb> parse_colour(std::string_view text);

}  // namespace odl::shell
