// Diary entries: saving with the revision check, reading one, listing a page
// of summaries with the filters and the full-text search, and the favourite
// and trash flags. Every operation works on the open vault's connection;
// entries are never deleted (the trash is the flag `deleted`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/value.h"
#include "protocol/save_entry.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::journal {

inline constexpr std::size_t kEntryPageSize = 60;
inline constexpr std::size_t kMaxTitleLength = 300;  // Unicode scalar values

// One stored entry.
struct Entry {
  std::string id;
  std::string date;
  std::string title;
  json::Value document;
  bool favorite = false;
  bool deleted = false;
  std::string created_at;
  std::string updated_at;
  std::int64_t revision = 0;
};

// One row of the entry list.
struct EntrySummary {
  std::string id;
  std::string date;
  std::string title;
  std::string excerpt;  // the first 160 characters of the stored plain text
  bool favorite = false;
  bool deleted = false;
  std::string updated_at;

  friend bool operator==(const EntrySummary&, const EntrySummary&) = default;
};

// {id, date, title, document, favorite, deleted, createdAt, updatedAt,
// revision}; the document is moved, not copied.
json::Value serialize_entry(Entry entry);
// A JSON array of {id, date, title, excerpt, favorite, deleted, updatedAt}.
json::Value serialize_entry_summary(std::vector<EntrySummary> summaries);

// Does the whole save of `entry` inside a transaction that the caller owns:
// the checks, the entry row with revision + 1, its full-text row and its task
// links; answers the entry as stored. The first failing check is the answer,
// in this order: "Неверный идентификатор", "Неверная дата", "Заголовок
// длиннее 300 символов", the document's own text, "Вложение недоступно",
// "Пустая запись не сохраняется", "Запись изменилась. Откройте её заново
// перед сохранением." (a revision other than the stored one, an entry in the
// trash, or a revision other than 0 for a new entry), then the storage text
// and the texts of the task links. The document is checked and written out
// once, and moved into the answer.
Result<Entry> upsert_entry(db::OpenVault& vault, protocol::SaveEntry entry);

// Rewrites the full-text row of the entry stored with `rowid` and `id`: its
// title and plain text (extract_document_text of its document). For a
// change of an entry's document outside a save, inside the caller's
// transaction; the entry's own `text` column is the caller's. Failure: the
// storage text.
Status write_entry_text_row(db::OpenVault& vault, std::int64_t rowid, std::string_view id,
                            std::string_view title, std::string_view plain_text);

// upsert_entry in a transaction of its own: all of the save, or nothing.
Result<Entry> save_entry_transaction(db::OpenVault& vault, protocol::SaveEntry entry);

// The stored entry `id` (trash included). Texts: "Неверный идентификатор";
// the storage text for a missing entry or any failure; the document's own
// text when the stored document no longer passes the check.
Result<Entry> get_entry(db::OpenVault& vault, std::string_view id);

// One page of at most 60 summaries, newest date first and, within a date,
// the entry created last first, from `offset` on. `filter` "trash" lists the
// entries in the trash, "favorites" the favourites outside it, anything else
// every entry outside it. A non-empty `date` keeps that date only. `query`
// searches titles and texts for every term as a word prefix. Texts:
// "Неверные параметры поиска" (a query over 500 bytes, a date that does not
// parse); the storage text.
Result<std::vector<EntrySummary>> list_entries(db::OpenVault& vault, std::string_view query,
                                               std::string_view filter, std::string_view date,
                                               std::uint32_t offset);

// Sets `field` ("deleted" or "favorite") of entry `id` to `value` and answers
// the new revision; no revision is compared. Texts: "Неверный
// идентификатор", "Неверное действие", the storage text (also for an entry
// that does not exist).
Result<std::int64_t> toggle_entry_flag(db::OpenVault& vault, std::string_view id,
                                       std::string_view field, bool value);

}  // namespace odl::journal
