// Opening a link from an entry in the user's default application.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "desktop/desktop.h"
#include "json/value.h"

namespace odl::desktop {

inline constexpr std::string_view kBadLinkText = "Некорректный адрес ссылки";
inline constexpr std::string_view kLinkSchemeText =
    "Разрешены только ссылки http://, https:// и mailto:";
// The desktop could not take the link over, or dropped it without an answer.
inline constexpr std::string_view kLinkHandOverText = "Не удалось открыть ссылку";
// The default handler refused or failed to open the link.
inline constexpr std::string_view kLinkLaunchText =
    "Не удалось открыть ссылку. Проверьте приложение по умолчанию в системе.";

// The longest link accepted, in bytes after trimming.
inline constexpr std::size_t kMaxLinkBytes = 8192;

// Checks a link the page asks to open: white space trimmed at both ends, at
// most kMaxLinkBytes, no control character (U+0000 to U+001F, U+007F to
// U+009F), a URL, and either http or https (always with a host) or mailto
// with a non-empty path. Answers the URL in its serialised form.
Result<std::string> check_link(std::string_view url);

// The openLink request once a vault is known to be open: checks `url` and
// hands its serialised form to the desktop, waiting for the outcome. Answers
// true; a desktop failure answers its text (kLinkHandOverText or
// kLinkLaunchText).
Result<json::Value> open_link(Desktop& desktop, std::string_view url);

}  // namespace odl::desktop
