// The theme: kept in "appearance.json" in the application-data folder,
// outside the vault, so it can be read while the vault is locked.
#pragma once

#include <filesystem>

#include "app/app_state.h"
#include "app/reply.h"
#include "desktop/desktop.h"
#include "json/value.h"
#include "protocol/request.h"

namespace odl::app {

inline constexpr std::string_view kAppearanceUnavailableText = "Настройки оформления недоступны";
inline constexpr std::string_view kAppearanceFolderText = "Каталог оформления недоступен";

// The stored theme; dark when the file is missing, unreadable or not exactly
// an appearance record. Never fails.
protocol::Theme load_appearance(const std::filesystem::path& app_data);

// Replaces "appearance.json" atomically with the compact record
// {"theme":"dark"} or {"theme":"light"}.
Status save_appearance(const std::filesystem::path& app_data, protocol::Theme theme);

// Applies the theme to the window "main", its background and the web view's
// colour scheme; the failure is the desktop's text.
Status apply_window_theme(desktop::Desktop& desktop, protocol::Theme theme);

// The answer {"theme": "dark" | "light"}.
json::Value appearance_value(protocol::Theme theme);

// The requests appearance, setAppearance and appearanceReady. Each takes the
// AppState lock and holds it until its answer is built.
Reply serve_appearance(AppState& state, desktop::Desktop& desktop, const protocol::Appearance&);
Reply serve_appearance(AppState& state, desktop::Desktop& desktop, const protocol::SetAppearance& request);
Reply serve_appearance(AppState& state, desktop::Desktop& desktop, const protocol::AppearanceReady&);

}  // namespace odl::app
