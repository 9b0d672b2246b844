#include "journal/entries.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/calendar_date.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/utc_time.h"
#include "db/open_vault.h"
#include "db/rows.h"
#include "files/id.h"
#include "journal/attachment_store.h"
#include "journal/document.h"
#include "journal/search_query.h"
#include "json/json.h"
#include "task_links/task_links.h"

namespace odl::journal {
namespace {

constexpr std::string_view kBadDateText = "Неверная дата";
constexpr std::string_view kLongTitleText = "Заголовок длиннее 300 символов";
constexpr std::string_view kMissingAttachmentText = "Вложение недоступно";
constexpr std::string_view kEmptyEntryText = "Пустая запись не сохраняется";
constexpr std::string_view kConflictText = "Запись изменилась. Откройте её заново перед сохранением.";
constexpr std::string_view kBadSearchText = "Неверные параметры поиска";
constexpr std::string_view kBadActionText = "Неверное действие";

constexpr std::string_view kReadRevisionSql = "SELECT revision,deleted FROM entries WHERE id=?";
constexpr std::string_view kUpsertSql =
    "INSERT INTO entries(id,date,title,document,text,created_at,updated_at,revision) "
    "VALUES(?1,?2,?3,?4,?5,?6,?6,1) ON CONFLICT(id) DO UPDATE SET date=excluded.date,"
    "title=excluded.title,document=excluded.document,text=excluded.text,"
    "updated_at=excluded.updated_at,revision=entries.revision+1 "
    "RETURNING rowid,created_at,revision,favorite";

// An entry's full-text row, rewritten by the entry's rowid (the row's own
// rowid), or, on a database whose rows are numbered apart, by the `id` column,
// which the full-text table does not index: each of those statements reads
// the whole table.
constexpr std::string_view kDeleteFtsSql = "DELETE FROM entry_fts WHERE rowid=?";
constexpr std::string_view kInsertFtsSql = "INSERT INTO entry_fts(rowid,id,title,text) VALUES(?,?,?,?)";
constexpr std::string_view kDeleteFtsByIdSql = "DELETE FROM entry_fts WHERE id=?";
constexpr std::string_view kInsertFtsByIdSql = "INSERT INTO entry_fts(id,title,text) VALUES(?,?,?)";

// One row when some full-text row does not carry the rowid of the entry
// with its id (a row of no entry among them). It reads the row numbers and
// ids of the table behind entry_fts, not their texts.
constexpr std::string_view kFtsRowsApartSql =
    "SELECT 1 FROM entry_fts_content c WHERE NOT EXISTS "
    "(SELECT 1 FROM entries e WHERE e.id=c.c0 AND e.rowid=c.id) LIMIT 1";
constexpr std::string_view kGetSql =
    "SELECT id,date,title,document,favorite,deleted,created_at,updated_at,revision "
    "FROM entries WHERE id=?";

// The list: one SELECT with the filters and the order of a page, and the
// clauses that make each of its statements. Entries of the same date and
// creation time come in rowid order, as the date index gives them.
constexpr std::string_view kPageColumns =
    "e.id,e.date,e.title,substr(e.text,1,160),e.favorite,e.deleted,e.updated_at";
constexpr std::string_view kListFilters =
    " WHERE e.deleted=?1 AND (?2=0 OR e.favorite=1) AND (?3='' OR e.date=?3)";
constexpr std::string_view kListOrder = " ORDER BY e.date DESC,e.created_at DESC,e.rowid";
constexpr std::string_view kListPage = " LIMIT 60 OFFSET ?4";

std::string list_sql(std::string_view columns, std::string_view source, std::string_view condition,
                     std::string_view page) {
  std::string sql = "SELECT ";
  sql += columns;
  sql += " FROM ";
  sql += source;
  sql += kListFilters;
  sql += condition;
  sql += kListOrder;
  sql += page;
  return sql;
}

// A page without a search.
const std::string& plain_list_sql() {
  static const std::string sql = list_sql(kPageColumns, "entries e", "", kListPage);
  return sql;
}
// A page of the entries whose rowids ?5 lists (a JSON array), read by rowid
// and sorted.
const std::string& answers_first_sql() {
  static const std::string sql =
      list_sql(kPageColumns, "json_each(?5) m CROSS JOIN entries e ON e.rowid=m.value", "", kListPage);
  return sql;
}
// The rowids of every entry that passes the filters, in page order: the
// walk of the date index that a search with many answers stops early.
const std::string& walk_sql() {
  static const std::string sql = list_sql("e.rowid", "entries e INDEXED BY entry_dates", "", "");
  return sql;
}
// A page of a search on a database whose full-text rows are numbered apart
// from their entries: the MATCH as a condition on the walk, by id.
const std::string& search_by_id_sql() {
  static const std::string sql =
      list_sql(kPageColumns, "entries e", " AND e.id IN (SELECT id FROM entry_fts WHERE entry_fts MATCH ?5)",
               kListPage);
  return sql;
}

// The rowids of the entries a search answers.
constexpr std::string_view kMatchRowidsSql = "SELECT rowid FROM entry_fts WHERE entry_fts MATCH ?";

// Up to this many answers, a search reads its answers first and sorts them;
// past it, the walk in page order meets the page's answers within
// (offset + 60) × entries / answers steps.
constexpr std::size_t kFewAnswers = 500;

// The two flags a toggle may set, each with its own statement.
constexpr std::string_view kToggleDeletedSql =
    "UPDATE entries SET deleted=?1,updated_at=?2,revision=revision+1 WHERE id=?3 RETURNING revision";
constexpr std::string_view kToggleFavoriteSql =
    "UPDATE entries SET favorite=?1,updated_at=?2,revision=revision+1 WHERE id=?3 RETURNING revision";

// Whether the stored entry (its revision and trash flag, if it has a row)
// lets a save of `revision` go ahead.
Status check_revision(db::Connection& connection, std::string_view id, std::int64_t revision) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement, db::bound(connection, kStorageText, kReadRevisionSql, id));
  ODL_ASSIGN_OR_RETURN(const auto stored, (db::next_row<std::int64_t, bool>(statement, kStorageText)));
  const bool agrees = stored ? std::get<0>(*stored) == revision && !std::get<1>(*stored) : revision == 0;
  if (!agrees) return fail(kConflictText);
  return ok_status();
}

// Whether the entry_fts rows of `vault` are found by their entry's rowid,
// learnt once per open vault. Every row this journal writes is; a database
// whose rows were numbered by another tool is served by `id` instead, with
// the same answers. A check that cannot run counts as numbered apart.
struct TextRowNumbering {
  std::optional<bool> by_rowid;
};

bool text_rows_by_rowid(db::OpenVault& vault) {
  std::optional<bool>& by_rowid = vault.learnt<TextRowNumbering>().by_rowid;
  if (!by_rowid) {
    Result<bool> apart = [&]() -> Result<bool> {
      ODL_ASSIGN_OR_RETURN(db::Statement check, vault.connection.prepare(kFtsRowsApartSql));
      return check.step();
    }();
    by_rowid = apart.ok() && !apart.value();
  }
  return *by_rowid;
}

// What the upsert answers of the row it wrote.
struct WrittenRow {
  std::int64_t rowid = 0;
  std::string created_at;
  std::int64_t revision = 0;
  bool favorite = false;
};

Result<WrittenRow> write_entry_row(db::Connection& connection, const protocol::SaveEntry& entry,
                                   std::string_view document_text, std::string_view plain_text,
                                   std::string_view now) {
  ODL_ASSIGN_OR_RETURN(db::Statement upsert, db::bound(connection, kStorageText, kUpsertSql, entry.id, entry.date,
                                                       entry.title, document_text, plain_text, now));
  WrittenRow row;
  ODL_ASSIGN_OR_RETURN(std::tie(row.rowid, row.created_at, row.revision, row.favorite),
                       (db::only_row<std::int64_t, std::string, std::int64_t, bool>(upsert, kStorageText)));
  return row;
}

bool is_blank(std::string_view value) { return text::trim_white_space(value).empty(); }

Result<Entry> read_entry_row(const db::Statement& row) {
  Entry entry;
  std::string document;
  ODL_ASSIGN_OR_RETURN(std::tie(entry.id, entry.date, entry.title, document, entry.favorite, entry.deleted,
                                entry.created_at, entry.updated_at, entry.revision),
                       (db::read_row<std::string, std::string, std::string, std::string, bool, bool, std::string,
                                     std::string, std::int64_t>(row)));
  ODL_ASSIGN_OR_RETURN(entry.document, relabel(json::parse(document), kStorageText));
  return entry;
}

Result<EntrySummary> map_entry_summary_row(const db::Statement& row) {
  EntrySummary summary;
  ODL_ASSIGN_OR_RETURN(std::tie(summary.id, summary.date, summary.title, summary.excerpt, summary.favorite,
                                summary.deleted, summary.updated_at),
                       (db::read_row<std::string, std::string, std::string, std::string, bool, bool, std::string>(
                           row)));
  return summary;
}

// The list statement `sql` with the filters bound to ?1 (the trash), ?2
// (favourites only) and ?3 (the date), then `more` from ?4 on.
template <class... More>
Result<db::Statement> bound_list(db::Connection& connection, std::string_view sql, std::string_view filter,
                                 std::string_view date, const More&... more) {
  return db::bound(connection, kStorageText, sql, filter == "trash", filter == "favorites", date, more...);
}

// The first integer column of each row of `rows`, in order.
Result<std::vector<std::int64_t>> integer_column(db::Statement& rows) {
  std::vector<std::int64_t> values;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const auto row, db::next_row<std::int64_t>(rows, kStorageText));
    if (!row) return values;
    values.push_back(std::get<0>(*row));
  }
}

Result<std::vector<std::int64_t>> match_rowids(db::Connection& connection, std::string_view search) {
  ODL_ASSIGN_OR_RETURN(db::Statement match, db::bound(connection, kStorageText, kMatchRowidsSql, search));
  ODL_ASSIGN_OR_RETURN(std::vector<std::int64_t> rowids, integer_column(match));
  std::sort(rowids.begin(), rowids.end());
  return rowids;
}

// A JSON array of `rowids`.
std::string rowid_array(std::span<const std::int64_t> rowids) {
  std::string out = "[";
  for (std::size_t i = 0; i < rowids.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(rowids[i]);
  }
  return out + "]";
}

// The rowids of the page at `offset` among `answers` (ascending), met on the
// walk in page order, as a JSON array.
Result<std::string> page_rowids(db::Connection& connection, std::span<const std::int64_t> answers,
                                std::string_view filter, std::string_view date, std::uint32_t offset) {
  ODL_ASSIGN_OR_RETURN(db::Statement walk, bound_list(connection, walk_sql(), filter, date));
  std::vector<std::int64_t> page;
  std::uint32_t skipped = 0;
  while (page.size() < kEntryPageSize) {
    ODL_ASSIGN_OR_RETURN(const auto row, db::next_row<std::int64_t>(walk, kStorageText));
    if (!row) break;
    const std::int64_t rowid = std::get<0>(*row);
    if (!std::binary_search(answers.begin(), answers.end(), rowid)) continue;
    if (skipped < offset) {
      ++skipped;
    } else {
      page.push_back(rowid);
    }
  }
  return rowid_array(page);
}

}  // namespace

json::Value serialize_entry(Entry entry) {
  json::Value object;
  object.add("id", std::move(entry.id));
  object.add("date", std::move(entry.date));
  object.add("title", std::move(entry.title));
  object.add("document", std::move(entry.document));
  object.add("favorite", entry.favorite);
  object.add("deleted", entry.deleted);
  object.add("createdAt", std::move(entry.created_at));
  object.add("updatedAt", std::move(entry.updated_at));
  object.add("revision", entry.revision);
  return object;
}

json::Value serialize_entry_summary(std::vector<EntrySummary> summaries) {
  json::Array array;
  array.reserve(summaries.size());
  for (EntrySummary& summary : summaries) {
    json::Value object;
    object.add("id", std::move(summary.id));
    object.add("date", std::move(summary.date));
    object.add("title", std::move(summary.title));
    object.add("excerpt", std::move(summary.excerpt));
    object.add("favorite", summary.favorite);
    object.add("deleted", summary.deleted);
    object.add("updatedAt", std::move(summary.updated_at));
    array.push_back(std::move(object));
  }
  return json::Value(std::move(array));
}

Status write_entry_text_row(db::OpenVault& vault, std::int64_t rowid, std::string_view id,
                            std::string_view title, std::string_view plain_text) {
  db::Connection& connection = vault.connection;
  const bool by_rowid = text_rows_by_rowid(vault);
  if (by_rowid) {
    ODL_TRY(db::run(connection, kStorageText, kDeleteFtsSql, rowid));
    ODL_TRY(db::run(connection, kStorageText, kInsertFtsSql, rowid, id, title, plain_text));
  } else {
    ODL_TRY(db::run(connection, kStorageText, kDeleteFtsByIdSql, id));
    ODL_TRY(db::run(connection, kStorageText, kInsertFtsByIdSql, id, title, plain_text));
  }
  return ok_status();
}

Result<Entry> upsert_entry(db::OpenVault& vault, protocol::SaveEntry entry) {
  ODL_TRY(files::validate_id(entry.id));
  if (!parse_calendar_date(entry.date)) return fail(kBadDateText);
  if (text::count_scalar_values(entry.title) > kMaxTitleLength) return fail(kLongTitleText);
  std::string document_text;
  ODL_ASSIGN_OR_RETURN(const std::vector<std::string> attachments,
                       validate_document(entry.document, &document_text));
  for (const std::string& attachment : attachments) {
    if (!load_attachment_row(vault, attachment).ok()) return fail(kMissingAttachmentText);
  }

  std::string plain_text;
  extract_document_text(entry.document, plain_text);
  if (is_blank(plain_text) && is_blank(entry.title) && attachments.empty() &&
      !document_has_content(entry.document) && entry.revision == 0) {
    return fail(kEmptyEntryText);
  }
  const std::string now = utc_now_text();

  db::Connection& connection = vault.connection;
  ODL_TRY(check_revision(connection, entry.id, entry.revision));
  ODL_ASSIGN_OR_RETURN(const WrittenRow row,
                       write_entry_row(connection, entry, document_text, plain_text, now));
  ODL_TRY(write_entry_text_row(vault, row.rowid, entry.id, entry.title, plain_text));
  ODL_TRY(task_links::refresh_task_links(connection, entry.id, entry.document));

  // The entry as stored, from what was just written: the stored document is
  // the compact form of this one, which reads back as the same value.
  Entry saved;
  saved.id = std::move(entry.id);
  saved.date = std::move(entry.date);
  saved.title = std::move(entry.title);
  saved.document = std::move(entry.document);
  saved.favorite = row.favorite;
  saved.deleted = false;  // the revision check refuses an entry in the trash
  saved.created_at = row.created_at;
  saved.updated_at = now;
  saved.revision = row.revision;
  return saved;
}

Result<Entry> save_entry_transaction(db::OpenVault& vault, protocol::SaveEntry entry) {
  ODL_ASSIGN_OR_RETURN(db::Transaction transaction, db::Transaction::begin(vault.connection));
  ODL_ASSIGN_OR_RETURN(Entry saved, upsert_entry(vault, std::move(entry)));
  ODL_TRY(transaction.commit());  // a failed commit is rolled back when `transaction` drops
  return saved;
}

Result<Entry> get_entry(db::OpenVault& vault, std::string_view id) {
  ODL_TRY(files::validate_id(id));
  ODL_ASSIGN_OR_RETURN(db::Statement row, db::bound(vault.connection, kStorageText, kGetSql, id));
  ODL_ASSIGN_OR_RETURN(std::optional<Entry> found, db::read_next_row(row, kStorageText, read_entry_row));
  if (!found) return fail(kStorageText);
  Entry entry = std::move(*found);
  ODL_TRY(validate_document(entry.document));
  return entry;
}

Result<std::vector<EntrySummary>> list_entries(db::OpenVault& vault, std::string_view query,
                                               std::string_view filter, std::string_view date,
                                               std::uint32_t offset) {
  if (query.size() > kMaxSearchQueryBytes || (!date.empty() && !parse_calendar_date(date))) {
    return fail(kBadSearchText);
  }
  ODL_ASSIGN_OR_RETURN(const std::string search, build_search_query(query));

  return relabel([&]() -> Result<std::vector<EntrySummary>> {
    db::Connection& connection = vault.connection;
    const bool answers_first = !search.empty() && text_rows_by_rowid(vault);
    std::string keys;
    std::uint32_t page_offset = offset;
    if (answers_first) {
      ODL_ASSIGN_OR_RETURN(const std::vector<std::int64_t> answers, match_rowids(connection, search));
      if (answers.size() <= kFewAnswers) {
        keys = rowid_array(answers);
      } else {
        ODL_ASSIGN_OR_RETURN(keys, page_rowids(connection, answers, filter, date, offset));
        page_offset = 0;
      }
    }
    ODL_ASSIGN_OR_RETURN(db::Statement rows,
                         answers_first   ? bound_list(connection, answers_first_sql(), filter, date, page_offset, keys)
                         : search.empty() ? bound_list(connection, plain_list_sql(), filter, date, page_offset)
                                          : bound_list(connection, search_by_id_sql(), filter, date, page_offset,
                                                       search));
    std::vector<EntrySummary> summaries;
    summaries.reserve(kEntryPageSize);
    for (;;) {
      ODL_ASSIGN_OR_RETURN(std::optional<EntrySummary> summary,
                           db::read_next_row(rows, kStorageText, map_entry_summary_row));
      if (!summary) return summaries;
      summaries.push_back(std::move(*summary));
    }
  }(), kStorageText);
}

Result<std::int64_t> toggle_entry_flag(db::OpenVault& vault, std::string_view id,
                                       std::string_view field, bool value) {
  ODL_TRY(files::validate_id(id));
  std::string_view sql;
  if (field == "deleted") {
    sql = kToggleDeletedSql;
  } else if (field == "favorite") {
    sql = kToggleFavoriteSql;
  } else {
    return fail(kBadActionText);
  }
  ODL_ASSIGN_OR_RETURN(db::Statement update, db::bound(vault.connection, kStorageText, sql, value, utc_now_text(), id));
  ODL_ASSIGN_OR_RETURN(const std::tuple<std::int64_t> revision, db::only_row<std::int64_t>(update, kStorageText));
  return std::get<0>(revision);
}

}  // namespace odl::journal
