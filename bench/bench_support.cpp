/*
 * Generates rich-text JSON, runs SQL through the raw SQLite handle, and fills vaults with entries
 * for the benchmarks. Documents are assembled as text from numbered sections and parsed only when
 * a caller wants a value. Entries go through two reused statements inside one transaction, with
 * each entry row inserted before its full-text row. FilledVault creates a vault, fills it, and
 * keeps it only if both steps succeed.
 */
#include "bench_support.h"
#include "consistency/consistency.h"

#include "files/id.h"
#include "json/json.h"

namespace odl::bench {
namespace {

// `marks` is pasted in as ready-made JSON, while `text` goes through json::write, which quotes and
// escapes it.
std::string text_node(std::string_view text, std::string_view marks = "") {
  std::string node = R"({"type":"text",)";
  if (!marks.empty()) node += R"("marks":[)" + std::string(marks) + "],";
  return node + R"("text":)" + json::write(json::Value(text)) + "}";
}

// One section: a heading, a paragraph with marks and a three-item list; its
// plain paragraph is `length` sentences long (a long document stays within
// the node limit that way).
std::string section(int number, int length) {
  // The result is a fragment, not a JSON value: three sibling nodes joined by commas with none at
  // the end, so the caller must put a comma between sections.
  const std::string n = std::to_string(number);
  std::string long_text;
  for (int i = 0; i < length; ++i) long_text += " Длинный день, много мыслей и планов на завтра.";
  std::string out = R"({"type":"heading","attrs":{"level":2},"content":[)" + text_node("Раздел " + n) + "]},";
  out += R"({"type":"paragraph","content":[)" + text_node("Сегодня было много дел: ") + "," +
         text_node("встреча по бюджету", R"({"type":"bold"})") + ", " +
         text_node(" и прогулка в парке, ", R"({"type":"italic"})") + "," +
         text_node("заметки", R"({"type":"link","attrs":{"href":"https://example.org/)" + n + R"("}})") +
         "," + text_node(" на завтра." + long_text) + "]},";
  out += R"({"type":"bulletList","content":[)";
  for (int item = 0; item < 3; ++item) {
    if (item > 0) out += ",";
    out += R"({"type":"listItem","content":[{"type":"paragraph","content":[)" +
           text_node("Пункт " + std::to_string(item + 1) + " раздела " + n + ": купить, позвонить, написать") +
           "]}]}";
  }
  return out + "]}";
}

}  // namespace

// The first section goes in even if it overshoots `bytes`; later ones are added only while the
// closed document still fits. Below 28 bytes the loop never starts, since the 25-byte opening and
// the two closing characters already reach the limit, and the content array stays empty.
std::string rich_document_text(std::size_t bytes) {
  std::string doc = R"({"type":"doc","content":[)";
  for (int number = 1; doc.size() + 2 < bytes; ++number) {
    const std::string next = section(number, bytes > 1'000'000 ? 30 : 1);
    // The 3 stands for the comma before the section and the closing "]}".
    if (doc.size() + next.size() + 3 > bytes && number > 1) break;
    if (number > 1) doc += ",";
    doc += next;
  }
  return doc + "]}";
}

json::Value rich_document(std::size_t bytes) {
  Result<json::Value> value = json::parse(rich_document_text(bytes));
  return value.ok() ? std::move(value).value() : json::Value();
}

// If preparing fails, statement_ is null; SQLite then refuses to step it, so the error surfaces as
// -1 from run() or run_typed().
BareStatement::BareStatement(sqlite3* db, std::string_view sql) {
  sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
}

BareStatement::~BareStatement() { sqlite3_finalize(statement_); }

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the caller's buffer must outlive
// the run that uses it.
void BareStatement::text(int index, std::string_view value) {
  sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

void BareStatement::integer(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }

// A statement that yields no rows, such as an INSERT, returns 0, so callers test for a negative
// result to detect failure.
int BareStatement::run() {
  int rows = 0;
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(statement_)) == SQLITE_ROW) {
    if (rows == 0) first_integer_ = sqlite3_column_int64(statement_, 0);
    for (int column = 0; column < sqlite3_column_count(statement_); ++column) {
      benchmark::DoNotOptimize(sqlite3_column_text(statement_, column));
    }
    ++rows;
  }
  // Parameters can't be bound again until the statement is reset. The reset keeps the old
  // bindings, so rebind any whose buffer has gone before the next run.
  sqlite3_reset(statement_);
  return code == SQLITE_DONE ? rows : -1;
}

int BareStatement::run_typed() {
  int rows = 0;
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(statement_)) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(statement_); ++column) {
      // Skips SQLite's integer-to-text conversion; every other type, nulls included, is read as
      // text.
      if (sqlite3_column_type(statement_, column) == SQLITE_INTEGER) {
        benchmark::DoNotOptimize(sqlite3_column_int64(statement_, column));
      } else {
        benchmark::DoNotOptimize(sqlite3_column_text(statement_, column));
      }
    }
    ++rows;
  }
  sqlite3_reset(statement_);
  return code == SQLITE_DONE ? rows : -1;
}

bool fill_entries(db::OpenVault& vault, int entries, const std::function<FillerEntry(int)>& make) {
  sqlite3* db = vault.connection.handle();
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  {
    BareStatement entry(db,
                        "INSERT INTO entries(id,date,title,document,text,created_at,updated_at) "
                        "VALUES(?1,?2,'Запись',?3,?4,?5,?5)");
    BareStatement search(db, "INSERT INTO entry_fts(rowid,id,title,text) VALUES(last_insert_rowid(),?1,'Запись',?2)");
    for (int i = 0; i < entries; ++i) {
      // Bound as they are (not copied): each stays alive until the rows are in.
      const FillerEntry filler = make(i);
      const std::string document =
          R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":)" +
          json::write(json::Value(filler.text)) + "}]}]}";
      const std::string id = files::new_uuid();
      entry.text(1, id);
      entry.text(2, filler.date);
      entry.text(3, document);
      entry.text(4, filler.plain);
      entry.text(5, filler.created_at);
      search.text(1, id);
      search.text(2, filler.plain);
      // The entry must run first: last_insert_rowid() in the search statement picks up its rowid,
      // which ties the two rows together.
      if (entry.run() < 0 || search.run() < 0) return false;
    }
  }
  return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool fill_vault(db::OpenVault& vault, int entries) {
  return fill_entries(vault, entries, [](int i) {
    const std::string text = i % 10 == 0 ? "Встреча по поводу: бюджет-2025, запись " + std::to_string(i)
                                         : "Обычный день номер " + std::to_string(i) + ", прогулка и чтение";
    // The offsets of 10 keep every part two digits without padding: months 10 to 12, days 10 to
    // 28, seconds 10 to 59. Entry 25 gets 2024-11-16 and second 35.
    return FillerEntry{text, text + " ", "2024-" + std::to_string(10 + i % 3) + "-" + std::to_string(10 + i % 19),
                       "2024-01-01T00:00:" + std::to_string(10 + i % 50) + ".000Z"};
  });
}

// On failure vault_ stays null, so check ok() before calling vault() or handle(), which
// dereference it.
FilledVault::FilledVault(int entries) {
  Result<vault::CreatedVault> created = vault::create_vault(folder_.path() / "vault", kBenchPassword, consistency::database_checks());
  if (!created.ok()) return;
  auto made = std::make_unique<vault::CreatedVault>(std::move(created).value());
  if (fill_vault(made->vault, entries)) vault_ = std::move(made);
}

}  // namespace odl::bench
