/*
 * Turns the embedded JSON configuration into an AppContext, or into a failure that tells the first
 * mistake found. build_context() fetches the text and parse_context() walks it, with one Fields
 * per object recording which keys were read, so that done() can refuse the rest. The window is
 * read before the permissions, because its label is the key looked up there.
 */
#include "shell/config.h"

#include <gio/gio.h>

#include <algorithm>
#include <utility>

#include "json/json.h"

namespace odl::shell {
namespace {

constexpr const char* kConfigResource = "/odl/shell/config.json";

// The members of one configuration object, each taken at most once; what is
// left untaken when the object is done is refused.
class Fields {
 public:
  // Keeps a pointer into `value`, which must outlive this object. For anything but an object the
  // pointer stays null, so callers check is_object() before take() or done(), which both
  // dereference it.
  Fields(const json::Value& value, std::string where) : where_(std::move(where)) {
    if (value.is_object()) object_ = &value.as_object();
  }

  bool is_object() const { return object_ != nullptr; }

  // Goes through the whole object instead of stopping at the first match, so `{"url": "a", "url":
  // "b"}` fails as a repeat and neither value wins silently. The pointer returned leads into the
  // parsed document.
  Result<const json::Value*> take(std::string_view key) {
    const json::Value* found = nullptr;
    for (const auto& [name, value] : *object_) {
      if (name != key) continue;
      if (found != nullptr) return problem("repeats `" + std::string(key) + "`");
      found = &value;
    }
    if (found == nullptr) return problem("lacks `" + std::string(key) + "`");
    taken_.emplace_back(key);
    return found;
  }

  Result<std::string> text(std::string_view key) {
    ODL_ASSIGN_OR_RETURN(const json::Value* v, take(key));
    if (!v->is_string()) return problem("`" + std::string(key) + "` is not a string");
    return v->as_string();
  }

  Result<bool> flag(std::string_view key) {
    ODL_ASSIGN_OR_RETURN(const json::Value* v, take(key));
    if (!v->is_bool()) return problem("`" + std::string(key) + "` is not a boolean");
    return v->as_bool();
  }

  // Takes 1 to 100000, so 0 and -840 are refused, and the upper limit makes the cast to int
  // lossless.
  Result<int> size(std::string_view key) {
    ODL_ASSIGN_OR_RETURN(const json::Value* v, take(key));
    if (!v->is_unsigned() || v->as_unsigned() == 0 || v->as_unsigned() > 100000) {
      return problem("`" + std::string(key) + "` is not a size in pixels");
    }
    return static_cast<int>(v->as_unsigned());
  }

  // Refuses the members that nothing took.
  Status done() const {
    // Has to run after the last take() on the object, since a key that is read later would be
    // reported as unknown here.
    for (const auto& member : *object_) {
      if (std::find(taken_.begin(), taken_.end(), member.first) == taken_.end()) {
        return problem("has the unknown key `" + member.first + "`");
      }
    }
    return ok_status();
  }

  // Puts the object's name before the problem, as in "config: the window lacks `url`". A Failure
  // converts to the different Result types and to Status, so the methods and their callers can all
  // return it.
  Failure problem(const std::string& what) const { return fail(where_ + " " + what); }

 private:
  const json::Object* object_ = nullptr;
  std::string where_;
  std::vector<std::string> taken_;
};

// One item that is empty or not a string refuses the whole list. An empty list is accepted; for
// the permissions it means that the page may call nothing.
Result<std::vector<std::string>> texts(const json::Value& value, const std::string& where) {
  if (!value.is_array()) return fail(where + " is not a list of strings");
  std::vector<std::string> out;
  for (const auto& item : value.as_array()) {
    if (!item.is_string() || item.as_string().empty()) {
      return fail(where + " is not a list of strings");
    }
    out.push_back(item.as_string());
  }
  return out;
}

Result<WindowConfig> parse_window(const json::Value& value) {
  Fields f(value, "config: the window");
  if (!f.is_object()) return f.problem("is not an object");
  WindowConfig w;
  ODL_ASSIGN_OR_RETURN(w.label, f.text("label"));
  ODL_ASSIGN_OR_RETURN(w.url, f.text("url"));
  ODL_ASSIGN_OR_RETURN(w.title, f.text("title"));
  ODL_ASSIGN_OR_RETURN(w.width, f.size("width"));
  ODL_ASSIGN_OR_RETURN(w.height, f.size("height"));
  ODL_ASSIGN_OR_RETURN(w.min_width, f.size("minWidth"));
  ODL_ASSIGN_OR_RETURN(w.min_height, f.size("minHeight"));
  ODL_ASSIGN_OR_RETURN(w.visible, f.flag("visible"));
  ODL_ASSIGN_OR_RETURN(w.resizable, f.flag("resizable"));
  ODL_ASSIGN_OR_RETURN(w.decorations, f.flag("decorations"));
  ODL_ASSIGN_OR_RETURN(std::string theme, f.text("theme"));
  // Matched exactly: `Dark` is refused.
  if (theme == "dark") {
    w.theme = protocol::Theme::dark;
  } else if (theme == "light") {
    w.theme = protocol::Theme::light;
  } else {
    return f.problem("has the unknown theme `" + theme + "`");
  }
  ODL_ASSIGN_OR_RETURN(std::string background, f.text("backgroundColor"));
  ODL_ASSIGN_OR_RETURN(w.background, parse_colour(background));
  ODL_ASSIGN_OR_RETURN(w.devtools, f.flag("devtools"));
  ODL_ASSIGN_OR_RETURN(w.icon, f.text("icon"));
  ODL_TRY(f.done());
  if (w.label != "main") return f.problem("is not labelled `main`");
  // The page is named relative to the application origin, so a leading slash is refused, and so
  // are two dots in a row anywhere in the name, as in `../secret.html`.
  if (w.url.empty() || w.url.front() == '/' || w.url.find("..") != std::string::npos) {
    return f.problem("has a page outside the embedded assets");
  }
  // Equal sizes pass. A width of 100 with a minimum of 640 does not, because the window could not
  // open at the size asked for.
  if (w.min_width > w.width || w.min_height > w.height) {
    return f.problem("is smaller than its minimum size");
  }
  return w;
}

// The policy: a list of directives, each its name followed by its sources,
// joined as "name source source; name source".
Result<std::string> parse_csp(const json::Value& value) {
  if (!value.is_array() || value.as_array().empty()) {
    return fail("config: the content-security policy is not a list of directives");
  }
  std::string csp;
  for (const auto& directive : value.as_array()) {
    ODL_ASSIGN_OR_RETURN(std::vector<std::string> words,
                         texts(directive, "config: a content-security directive"));
    if (words.size() < 2) return fail("config: a content-security directive has no source");
    for (const auto& word : words) {
      // A semicolon ends a directive, a comma separates whole policies and a line break ends a
      // header line. The single word `'self'; object-src *` would otherwise add a second directive
      // to the policy.
      if (word.find_first_of(";,\r\n") != std::string::npos) {
        return fail("config: a content-security directive holds a separator");
      }
    }
    // The lists `["default-src", "'self'"]` and `["img-src", "'self'", "blob:"]` come out as
    // "default-src 'self'; img-src 'self' blob:".
    if (!csp.empty()) csp += "; ";
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) csp += ' ';
      csp += words[i];
    }
  }
  return csp;
}

}  // namespace

Result<Rgb> parse_colour(std::string_view text) {
  // Gives -1 for a character that is no hex digit, which the loop below turns into a failure.
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() != 7 || text[0] != '#') return fail("config: a colour is not #RRGGBB");
  std::uint8_t parts[3];
  for (int i = 0; i < 3; ++i) {
    int high = digit(text[1 + 2 * i]);
    int low = digit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return fail("config: a colour is not #RRGGBB");
    // In `#17171D` the last pair is `1` and `D`: 1 * 16 + 13 = 29. The largest pair gives 15 * 16
    // + 15 = 255, which just fits the byte.
    parts[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Rgb{parts[0], parts[1], parts[2]};
}

Result<AppContext> parse_context(std::string_view json_text) {
  // Must live until the function returns: the Fields objects and the pointers from take() all lead
  // into it. The context itself receives copies.
  auto parsed = json::parse(json_text);
  if (!parsed.ok()) return fail("config: " + parsed.error());
  Fields top(*parsed, "config:");
  if (!top.is_object()) return top.problem("is not an object");

  AppContext context;
  ODL_ASSIGN_OR_RETURN(context.product_name, top.text("productName"));
  ODL_ASSIGN_OR_RETURN(context.identifier, top.text("identifier"));
  // GLib wants at least two parts joined by a dot: `odl.journal` passes, `odl` does not.
  if (!g_application_id_is_valid(context.identifier.c_str())) {
    return top.problem("has an identifier that is not an application id");
  }

  ODL_ASSIGN_OR_RETURN(const json::Value* build, top.take("build"));
  Fields b(*build, "config: the build");
  if (!b.is_object()) return b.problem("is not an object");
  // The page's folder is read by the build, which embeds what it holds.
  ODL_ASSIGN_OR_RETURN(std::string dist, b.text("frontendDist"));
  if (dist.empty()) return b.problem("names no page folder");
  ODL_ASSIGN_OR_RETURN(context.dev_url, b.text("devUrl"));
  ODL_TRY(b.done());

  ODL_ASSIGN_OR_RETURN(const json::Value* windows, top.take("windows"));
  // The front() below relies on this check, as an empty list has no first element.
  if (!windows->is_array() || windows->as_array().size() != 1) {
    return top.problem("does not list exactly one window");
  }
  ODL_ASSIGN_OR_RETURN(context.window, parse_window(windows->as_array().front()));

  ODL_ASSIGN_OR_RETURN(const json::Value* security, top.take("security"));
  Fields s(*security, "config: the security");
  if (!s.is_object()) return s.problem("is not an object");
  ODL_ASSIGN_OR_RETURN(const json::Value* csp, s.take("csp"));
  ODL_ASSIGN_OR_RETURN(context.csp, parse_csp(*csp));
  ODL_TRY(s.done());

  ODL_ASSIGN_OR_RETURN(const json::Value* permissions, top.take("permissions"));
  Fields p(*permissions, "config: the permissions");
  if (!p.is_object()) return p.problem("is not an object");
  // The label has been checked to be `main`, so that is the one key allowed here; p.done() refuses
  // permissions for another window.
  ODL_ASSIGN_OR_RETURN(const json::Value* commands, p.take(context.window.label));
  ODL_ASSIGN_OR_RETURN(context.commands, texts(*commands, "config: the permissions of the window"));
  ODL_TRY(p.done());

  // Comes last, when every top-level key has been taken.
  ODL_TRY(top.done());
  return context;
}

Result<AppContext> build_context() {
  GBytes* bytes = g_resources_lookup_data(kConfigResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return fail("config: the executable carries no configuration");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // `data` belongs to `bytes`, so the text is parsed before the reference is dropped.
  Result<AppContext> context = parse_context(std::string_view(data, size));
  g_bytes_unref(bytes);
  return context;
}

}  // namespace odl::shell
