// Image files that the user copied as files, turned into pasteable images.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "desktop/desktop.h"
#include "json/value.h"

namespace odl::desktop {

inline constexpr std::string_view kClipboardBusyText = "Буфер обмена занят. Повторите вставку.";
inline constexpr std::string_view kClipboardReadText = "Не удалось прочитать буфер обмена";
inline constexpr std::string_view kTooManyImagesText = "Вставляйте не больше 8 изображений за раз";
inline constexpr std::string_view kImagePathTooLongText = "Слишком длинный путь к изображению";
inline constexpr std::string_view kCopiedFileOpenText = "Не удалось прочитать скопированный файл";
inline constexpr std::string_view kImageReadText = "Не удалось прочитать изображение";
inline constexpr std::string_view kPasteTooLargeText =
    "За одну вставку можно добавить не больше 25 МБ";
inline constexpr std::string_view kNotAnImageText =
    "Скопируйте PNG, JPEG, GIF или WebP. Другие файлы добавьте через «Фото или файл».";

inline constexpr std::size_t kMaxPastedFiles = 8;
inline constexpr std::size_t kMaxImagePathUnits = 32767;  // UTF-16 code units
inline constexpr std::size_t kMaxPasteBytes = 26214400;   // 25 MiB, all files together

// The image type that the first bytes of a file show ("image/png",
// "image/jpeg", "image/gif", "image/webp"), or nullopt for anything else.
std::optional<std::string_view> sniff_image_type(const std::uint8_t* data, std::size_t size);

// The clipboardImageFiles request once a vault is known to be open: reads
// the clipboard's file list through the desktop and answers an array of
// {"data": standard padded Base64, "mime": type}, one per file in the list's
// order. Without a file list, the clipboard's image data, when it offers
// some, is the one entry (held to the same size and type rules as a file);
// with neither, the array is empty. The first
// failure ends the request with its text, and the Base64 texts already made
// are wiped. File bytes only ever live in buffers wiped on release.
//
// The answer holds copies of the images: once it has been written out, pass
// it to json::wipe_strings.
Result<json::Value> clipboard_image_files(Desktop& desktop);

}  // namespace odl::desktop
