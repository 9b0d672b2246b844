#include "journal/entries.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/calendar_date.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/utc_time.h"
#include "db/open_vault.h"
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

struct StoredRevision {
  std::int64_t revision;
  bool deleted;
};

// The stored revision and trash flag of entry `id`, or none without a row.
Result<std::optional<StoredRevision>> read_entry_revision(db::Statement& statement,
                                                          std::string_view id) {
  ODL_TRY(statement.bind_text(1, id));
  ODL_ASSIGN_OR_RETURN(const bool found, statement.step());
  if (!found) return std::optional<StoredRevision>();
  ODL_ASSIGN_OR_RETURN(const std::int64_t revision, statement.column_int64(0));
  ODL_ASSIGN_OR_RETURN(const std::int64_t deleted, statement.column_int64(1));
  return std::optional<StoredRevision>(StoredRevision{revision, deleted != 0});
}

// Whether the stored entry lets a save of `revision` go ahead.
Status check_revision(db::Connection& connection, std::string_view id, std::int64_t revision) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement, connection.cached(kReadRevisionSql));
  ODL_ASSIGN_OR_RETURN(const std::optional<StoredRevision> stored, read_entry_revision(statement, id));
  const bool agrees = stored ? stored->revision == revision && !stored->deleted : revision == 0;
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
  ODL_ASSIGN_OR_RETURN(db::Statement upsert, connection.cached(kUpsertSql));
  ODL_TRY(upsert.bind_text(1, entry.id));
  ODL_TRY(upsert.bind_text(2, entry.date));
  ODL_TRY(upsert.bind_text(3, entry.title));
  ODL_TRY(upsert.bind_text(4, document_text));
  ODL_TRY(upsert.bind_text(5, plain_text));
  ODL_TRY(upsert.bind_text(6, now));
  ODL_ASSIGN_OR_RETURN(const bool returned, upsert.step());
  if (!returned) return storage_error();
  WrittenRow row;
  ODL_ASSIGN_OR_RETURN(row.rowid, upsert.column_int64(0));
  ODL_ASSIGN_OR_RETURN(row.created_at, upsert.column_text(1));
  ODL_ASSIGN_OR_RETURN(row.revision, upsert.column_int64(2));
  ODL_ASSIGN_OR_RETURN(const std::int64_t favorite, upsert.column_int64(3));
  row.favorite = favorite != 0;
  ODL_ASSIGN_OR_RETURN(const bool more, upsert.step());  // runs the statement to its end
  if (more) return storage_error();
  return row;
}

bool is_blank(std::string_view value) { return text::trim_white_space(value).empty(); }

Result<Entry> read_entry_row(db::Statement& row) {
  Entry entry;
  ODL_ASSIGN_OR_RETURN(entry.id, row.column_text(0));
  ODL_ASSIGN_OR_RETURN(entry.date, row.column_text(1));
  ODL_ASSIGN_OR_RETURN(entry.title, row.column_text(2));
  ODL_ASSIGN_OR_RETURN(const std::string document, row.column_text(3));
  ODL_ASSIGN_OR_RETURN(const std::int64_t favorite, row.column_int64(4));
  ODL_ASSIGN_OR_RETURN(const std::int64_t deleted, row.column_int64(5));
  ODL_ASSIGN_OR_RETURN(entry.created_at, row.column_text(6));
  ODL_ASSIGN_OR_RETURN(entry.updated_at, row.column_text(7));
  ODL_ASSIGN_OR_RETURN(entry.revision, row.column_int64(8));
  ODL_ASSIGN_OR_RETURN(entry.document, relabel(json::parse(document), kStorageText));
  entry.favorite = favorite != 0;
  entry.deleted = deleted != 0;
  return entry;
}

Result<EntrySummary> map_entry_summary_row(db::Statement& row) {
  EntrySummary summary;
  ODL_ASSIGN_OR_RETURN(summary.id, row.column_text(0));
  ODL_ASSIGN_OR_RETURN(summary.date, row.column_text(1));
  ODL_ASSIGN_OR_RETURN(summary.title, row.column_text(2));
  ODL_ASSIGN_OR_RETURN(summary.excerpt, row.column_text(3));
  ODL_ASSIGN_OR_RETURN(const std::int64_t favorite, row.column_int64(4));
  ODL_ASSIGN_OR_RETURN(const std::int64_t deleted, row.column_int64(5));
  ODL_ASSIGN_OR_RETURN(summary.updated_at, row.column_text(6));
  summary.favorite = favorite != 0;
  summary.deleted = deleted != 0;
  return summary;
}


Status bind_filters(db::Statement& rows, std::string_view filter, std::string_view date) {
  ODL_TRY(rows.bind_int64(1, filter == "trash" ? 1 : 0));
  ODL_TRY(rows.bind_int64(2, filter == "favorites" ? 1 : 0));
  return rows.bind_text(3, date);
}

Result<std::vector<std::int64_t>> match_rowids(db::Connection& connection, std::string_view search) {
  ODL_ASSIGN_OR_RETURN(db::Statement match, connection.cached(kMatchRowidsSql));
  ODL_TRY(match.bind_text(1, search));
  std::vector<std::int64_t> rowids;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const bool found, match.step());
    if (!found) break;
    ODL_ASSIGN_OR_RETURN(rowids.emplace_back(), match.column_int64(0));
  }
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
  ODL_ASSIGN_OR_RETURN(db::Statement walk, connection.cached(walk_sql()));
  ODL_TRY(bind_filters(walk, filter, date));
  std::vector<std::int64_t> page;
  std::uint32_t skipped = 0;
  while (page.size() < kEntryPageSize) {
    ODL_ASSIGN_OR_RETURN(const bool found, walk.step());
    if (!found) break;
    ODL_ASSIGN_OR_RETURN(const std::int64_t rowid, walk.column_int64(0));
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
  ODL_ASSIGN_OR_RETURN(db::Statement remove,
                       connection.cached(by_rowid ? kDeleteFtsSql : kDeleteFtsByIdSql));
  ODL_TRY(by_rowid ? remove.bind_int64(1, rowid) : remove.bind_text(1, id));
  ODL_TRY(remove.execute());
  ODL_ASSIGN_OR_RETURN(db::Statement insert,
                       connection.cached(by_rowid ? kInsertFtsSql : kInsertFtsByIdSql));
  int column = 1;
  if (by_rowid) ODL_TRY(insert.bind_int64(column++, rowid));
  ODL_TRY(insert.bind_text(column++, id));
  ODL_TRY(insert.bind_text(column++, title));
  ODL_TRY(insert.bind_text(column, plain_text));
  ODL_TRY(insert.execute());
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
  ODL_ASSIGN_OR_RETURN(Entry entry, relabel([&]() -> Result<Entry> {
    ODL_ASSIGN_OR_RETURN(db::Statement row, vault.connection.cached(kGetSql));
    ODL_TRY(row.bind_text(1, id));
    ODL_ASSIGN_OR_RETURN(const bool found, row.step());
    if (!found) return storage_error();
    return read_entry_row(row);
  }(), kStorageText));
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
                         connection.cached(answers_first   ? answers_first_sql()
                                           : search.empty() ? plain_list_sql()
                                                            : search_by_id_sql()));
    ODL_TRY(bind_filters(rows, filter, date));
    ODL_TRY(rows.bind_int64(4, page_offset));
    if (answers_first) ODL_TRY(rows.bind_text(5, keys));
    if (!answers_first && !search.empty()) ODL_TRY(rows.bind_text(5, search));
    std::vector<EntrySummary> summaries;
    summaries.reserve(kEntryPageSize);
    for (;;) {
      ODL_ASSIGN_OR_RETURN(const bool found, rows.step());
      if (!found) return summaries;
      ODL_ASSIGN_OR_RETURN(EntrySummary summary, map_entry_summary_row(rows));
      summaries.push_back(std::move(summary));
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
  return relabel([&]() -> Result<std::int64_t> {
    ODL_ASSIGN_OR_RETURN(db::Statement update, vault.connection.cached(sql));
    ODL_TRY(update.bind_int64(1, value ? 1 : 0));
    ODL_TRY(update.bind_text(2, utc_now_text()));
    ODL_TRY(update.bind_text(3, id));
    ODL_ASSIGN_OR_RETURN(const bool found, update.step());
    if (!found) return storage_error();
    ODL_ASSIGN_OR_RETURN(const std::int64_t revision, update.column_int64(0));
    // Run to the end, where the change is committed.
    ODL_ASSIGN_OR_RETURN(const bool more, update.step());
    if (more) return storage_error();
    return revision;
  }(), kStorageText);
}

}  // namespace odl::journal
