#include "backup/schema_check.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "backup/restore.h"
#include "core/errors.h"
#include "db/rows.h"
#include "db/schema.h"

namespace odl::backup {
namespace {

// Stands for the recovery key in the reference database, which is thrown away.
constexpr std::string_view kReferenceRecoveryText = "reference";

// Every schema object by its type and name, with what is compared of it.
using SchemaMap = std::map<std::string, std::string>;

// One field of a description, told apart from its neighbours by its length.
std::string field(std::string_view text) { return std::to_string(text.size()) + ":" + std::string(text); }

using OptionalText = std::optional<std::string>;

std::string optional_field(const OptionalText& text) { return text ? field(*text) : "null"; }

// The foreign keys of `table` (what they refer to and what a change there
// does here: a cascade of its own would delete rows on a later save), one
// line each.
Status append_foreign_keys(db::Connection& connection, const std::string& table, std::vector<std::string>& lines) {
  ODL_ASSIGN_OR_RETURN(db::Statement keys,
                       connection.prepare("SELECT id, seq, \"table\", \"from\", \"to\", on_update, on_delete, \"match\" "
                                          "FROM pragma_foreign_key_list(?)"));
  ODL_TRY(db::bind_values(keys, table));
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const auto row, (db::next_row<std::int64_t, std::int64_t, OptionalText, OptionalText,
                                                       OptionalText, OptionalText, OptionalText, OptionalText>(
                                             keys, kStorageText)));
    if (!row) return ok_status();
    std::apply(
        [&lines](std::int64_t id, std::int64_t seq, const auto&... values) {
          std::string line = "foreign key " + std::to_string(id) + "," + std::to_string(seq) + ",";
          ((line += optional_field(values)), ...);
          lines.push_back(std::move(line));
        },
        *row);
  }
}

// The columns and foreign keys of `table`, one line each, in name order.
Result<std::string> describe_columns(db::Connection& connection, const std::string& table) {
  ODL_ASSIGN_OR_RETURN(db::Statement columns,
                       connection.prepare("SELECT name, type, \"notnull\", dflt_value, pk, hidden "
                                          "FROM pragma_table_xinfo(?)"));
  ODL_TRY(db::bind_values(columns, table));
  std::vector<std::string> lines;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const auto row, (db::next_row<std::string, std::string, std::int64_t, OptionalText,
                                                       std::int64_t, std::int64_t>(columns, kStorageText)));
    if (!row) break;
    const auto& [name, type, not_null, fallback, key, hidden] = *row;
    lines.push_back(field(name) + field(type) + std::to_string(not_null) + optional_field(fallback) + "," +
                    std::to_string(key) + "," + std::to_string(hidden));
  }
  ODL_TRY(append_foreign_keys(connection, table, lines));
  std::string described;
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) described += line + "\n";
  return described;
}

// The schema of `connection`. SQLite's statistics tables are left out: they
// steer query plans only, and a fresh database has none.
Result<SchemaMap> read_schema(db::Connection& connection) {
  std::vector<std::pair<std::string, std::string>> tables;  // key, name
  SchemaMap schema;
  {
    ODL_ASSIGN_OR_RETURN(db::Statement objects,
                         connection.prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                            "WHERE name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\'"));
    for (;;) {
      ODL_ASSIGN_OR_RETURN(const auto row,
                           (db::next_row<std::string, std::string, std::string, OptionalText>(objects, kStorageText)));
      if (!row) break;
      const auto& [type, name, table, sql] = *row;
      const std::string key = field(type) + field(name);
      const bool virtual_table = sql && sql->starts_with("CREATE VIRTUAL TABLE");
      // A plain table's text changes with each ALTER TABLE: its columns stand for it.
      std::string described = field(table);
      if (type != "table" || virtual_table) described += optional_field(sql);
      if (type == "table") tables.emplace_back(key, name);
      if (!schema.emplace(key, std::move(described)).second) return fail(kDamagedDatabaseText);
    }
  }
  for (const auto& [key, name] : tables) {
    ODL_ASSIGN_OR_RETURN(const std::string columns, describe_columns(connection, name));
    schema[key] += "\n" + columns;
  }
  return schema;
}

// The schema a new vault gets, built in a database of its own in memory.
Result<SchemaMap> reference_schema() {
  ODL_ASSIGN_OR_RETURN(db::Connection fresh, db::Connection::open(":memory:", db::OpenMode::create));
  ODL_TRY(db::build_new_schema(fresh, kReferenceRecoveryText, db::SchemaPass()));
  return read_schema(fresh);
}

Result<std::int64_t> count(db::Connection& connection, std::string_view sql) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement, connection.prepare(sql));
  ODL_ASSIGN_OR_RETURN(const std::tuple<std::int64_t> number, db::single_row<std::int64_t>(statement, kStorageText));
  return std::get<0>(number);
}

}  // namespace

Status check_restored_schema(db::Connection& staged) {
  ODL_ASSIGN_OR_RETURN(const SchemaMap expected, reference_schema());
  ODL_ASSIGN_OR_RETURN(const SchemaMap found, read_schema(staged));
  if (found != expected) return fail(kDamagedDatabaseText);
  return ok_status();
}

Status check_entry_search_rows(db::Connection& staged) {
  ODL_ASSIGN_OR_RETURN(const std::int64_t entries, count(staged, "SELECT count(*) FROM entries"));
  ODL_ASSIGN_OR_RETURN(const std::int64_t rows, count(staged, "SELECT count(*) FROM entry_fts"));
  // As many rows as entries, and every entry's id among them: one each.
  ODL_ASSIGN_OR_RETURN(const std::int64_t named,
                       count(staged, "SELECT count(DISTINCT id) FROM entry_fts WHERE id IN (SELECT id FROM entries)"));
  if (rows != entries || named != entries) return fail(kDamagedDatabaseText);
  return ok_status();
}

}  // namespace odl::backup
