// The fixed failure texts shared by the whole back end, and the mappings that
// fold a lower-level failure (the operating system's, the database's) into one
// of them.
//
// A lower-level error is never shown, logged or kept: the mappings look only
// at whether the operation succeeded. A full disk, a missing file and a denied
// access all give the input/output text; a busy database, a constraint
// violation and a damaged page all give the storage text.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/result.h"

namespace odl {

// Creating, opening, reading, writing, flushing, syncing, listing, inspecting,
// moving or removing a file or folder failed.
inline constexpr std::string_view kIoText =
    "Не удалось прочитать или записать файл. Проверьте свободное место и доступ.";
// A database operation failed.
inline constexpr std::string_view kStorageText = "Не удалось выполнить операцию с хранилищем";
// A password or key did not open the key material, the database or an
// encrypted attachment file, or that data is damaged.
inline constexpr std::string_view kWrongKeyText =
    "Неверный пароль или ключ. Возможно, хранилище повреждено.";
// Moving a finished attachment file into its place failed.
inline constexpr std::string_view kAttachmentSaveText = "Не удалось сохранить вложение";

// Fresh failures carrying the input/output and the storage texts.
Failure io_error();
Failure storage_error();

// The outcome of one lower-level operation: its value, or the lower-level
// error code. Platform and database wrappers answer it; the mappings below
// turn it into a Result carrying a fixed text.
template <class T>
class [[nodiscard]] RawResult {
 public:
  RawResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // Always a failure, even for a zero code.
  RawResult(std::error_code error) : state_(std::in_place_index<1>, error) {}
  // The std::filesystem style: `value` counts only when `error` is clear.
  RawResult(T value, std::error_code error)
      : RawResult(error ? RawResult(error) : RawResult(std::move(value))) {}

  bool ok() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  std::error_code error() const { return ok() ? std::error_code() : std::get<1>(state_); }

 private:
  std::variant<T, std::error_code> state_;
};

template <>
class [[nodiscard]] RawResult<void> {
 public:
  RawResult() = default;
  // A success exactly when `error` is clear (the std::filesystem style).
  RawResult(std::error_code error) : error_(error) {}

  bool ok() const { return !error_; }
  std::error_code error() const { return error_; }

 private:
  std::error_code error_;
};

namespace detail {

template <class T>
Result<T> fold_raw(RawResult<T>&& raw, Failure (*make)()) {
  if (!raw.ok()) return make();
  if constexpr (std::is_void_v<T>) {
    return Result<void>();
  } else {
    return std::move(raw).value();
  }
}

}  // namespace detail

// The input/output mappings: the value passes through; any failure becomes
// the input/output text. They differ only in the operation they follow.

// Creating a temporary file in a given folder.
template <class T>
Result<T> map_temp_file_error(RawResult<T> raw) { return detail::fold_raw(std::move(raw), io_error); }
// An operation without a value: creating folders, writing all bytes, syncing,
// moving a file into place.
inline Status map_io_unit_error(RawResult<void> raw) { return detail::fold_raw(std::move(raw), io_error); }
// Creating a temporary folder in a given folder.
template <class T>
Result<T> map_temp_dir_error(RawResult<T> raw) { return detail::fold_raw(std::move(raw), io_error); }
// An operation that yields one value: opening a file, a count of bytes.
template <class T>
Result<T> map_io_value_error(RawResult<T> raw) { return detail::fold_raw(std::move(raw), io_error); }
// Reading a file's or folder's metadata.
template <class T>
Result<T> map_metadata_error(RawResult<T> raw) { return detail::fold_raw(std::move(raw), io_error); }

// Database failures take the storage text through storage_error() or
// relabel(result, kStorageText) (core/result.h).

// The wrong-key constructors; the lower-level failure that led to them is
// discarded by the caller.

// Opening the database when the key does not pass the database's key check.
Failure wrong_key_open_error();
// The text alone (attachment decryption).
std::string wrong_key_text();
// A failed result carrying the text (unwrapping the master key).
template <class T = void>
Result<T> wrong_key_result() { return Failure{wrong_key_text()}; }

}  // namespace odl
