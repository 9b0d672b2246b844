/*
 * Answers the appearance requests and keeps the chosen theme on disk. A request first passes
 * through begin(), which takes the state lock and finds the folder and the window; the lock then
 * lives in the returned Prelude until the reply is built. Reading falls back to dark on failure,
 * while setting applies the theme to the window before saving it and tries to put the former theme
 * back if either step fails.
 */
#include "app/appearance.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "files/layout.h"
#include "files/write.h"
#include "json/json.h"

namespace odl::app {
namespace {

std::string_view theme_text(protocol::Theme theme) { return theme == protocol::Theme::light ? "light" : "dark"; }

// An empty file also gives nullopt: inserting a stream buffer that yields no characters sets
// failbit on the output stream.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad() || !bytes) return std::nullopt;
  return std::move(bytes).str();
}

// The first steps of every appearance request: the lock, the folder, the window.
struct Prelude {
  std::optional<StateLock> lock;
  std::filesystem::path app_data;
};

Result<Prelude> begin(AppState& state, desktop::Desktop& desktop) {
  // A failed check below destroys the Prelude and so frees the lock.
  Prelude prelude{state.lock(), {}};
  if (prelude.lock->broken()) return fail(kAppearanceUnavailableText);
  Result<std::filesystem::path> app_data = files::parent_folder(state.vault_dir());
  if (!app_data) return fail(kAppearanceFolderText);
  prelude.app_data = std::move(app_data).value();
  if (!desktop.has_main_window()) return fail(kNoWindowText);
  return prelude;
}

}  // namespace

protocol::Theme load_appearance(const std::filesystem::path& app_data) {
  std::optional<std::string> text = read_file(files::appearance_file(app_data));
  if (!text) return protocol::Theme::dark;
  Result<json::Value> value = json::parse(*text);
  if (!value) return protocol::Theme::dark;
  Result<protocol::Preferences> preferences =
      protocol::decode_preferences(*value, protocol::PreferencesSource::file);
  if (!preferences) return protocol::Theme::dark;
  return preferences->theme;
}

Status save_appearance(const std::filesystem::path& app_data, protocol::Theme theme) {
  // theme_text yields plain letters, so the record needs no escaping.
  std::string record = "{\"theme\":\"";
  record += theme_text(theme);
  record += "\"}";
  return files::write_file_atomically(files::appearance_file(app_data), record);
}

Status apply_window_theme(desktop::Desktop& desktop, protocol::Theme theme) { return desktop.apply_theme(theme); }

json::Value appearance_value(protocol::Theme theme) {
  json::Value value;
  value.add("theme", std::string(theme_text(theme)));
  return value;
}

Reply serve_appearance(AppState& state, desktop::Desktop& desktop, const protocol::Appearance&) {
  ODL_ASSIGN_OR_RETURN(Prelude prelude, begin(state, desktop));
  return appearance_value(load_appearance(prelude.app_data));
}

Reply serve_appearance(AppState& state, desktop::Desktop& desktop, const protocol::SetAppearance& request) {
  ODL_ASSIGN_OR_RETURN(Prelude prelude, begin(state, desktop));
  const protocol::Theme wanted = request.value.theme;
  // Read before anything changes, as the rollback target; with no usable file it is dark.
  const protocol::Theme previous = load_appearance(prelude.app_data);
  // Applying comes first so that a refused theme never reaches the file. The rollback's own result
  // is dropped, so the caller gets the first failure.
  if (Status applied = apply_window_theme(desktop, wanted); !applied) {
    (void)apply_window_theme(desktop, previous);
    return applied.failure();
  }
  if (Status saved = save_appearance(prelude.app_data, wanted); !saved) {
    (void)apply_window_theme(desktop, previous);
    return saved.failure();
  }
  return appearance_value(wanted);
}

Reply serve_appearance(AppState& state, desktop::Desktop& desktop, const protocol::AppearanceReady&) {
  ODL_ASSIGN_OR_RETURN(Prelude prelude, begin(state, desktop));
  // begin() has already found a window, but showing it can still fail.
  if (!desktop.show_main_window()) return fail(kNoWindowText);
  return json::Value(true);
}

}  // namespace odl::app
