// An RAII layer over one SQLCipher connection.
//
// Every failure here carries the storage text; the database's own message is
// never kept. Components with a storage text of their own replace it with
// `relabel`. A connection is used by one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/secret.h"

struct sqlite3;
struct sqlite3_stmt;

namespace odl::db {

enum class OpenMode {
  create,    // a missing file is created (when the first page is written)
  existing,  // a missing file is a failure; nothing is created
};

class Connection;

// A prepared statement. Parameters are bound by position (from 1), columns
// read by index (from 0). A statement from the connection's cache is reset
// and its parameters cleared when released; any other is finalized.
// A statement must be released before its connection is closed.
class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Status bind_int64(int index, std::int64_t value);
  Status bind_text(int index, std::string_view text);
  Status bind_blob(int index, std::span<const std::uint8_t> bytes);
  Status bind_null(int index);
  // The text, or NULL for none.
  Status bind_optional_text(int index, const std::optional<std::string>& text);

  // Moves to the next row: true when there is one, false when the statement is done.
  Result<bool> step();
  // Runs the statement to its end (rows are passed over) and answers the
  // number of rows it changed.
  Result<std::int64_t> execute();
  // Rewinds the statement and clears its parameters, for another run.
  void reset();

  // The number of parameters the statement text declares.
  int parameter_count() const;
  // The index of the named parameter `name` (with its prefix, ":through"),
  // or 0 when the statement has none of that name.
  int parameter_index(const char* name) const;
  int column_count() const;
  bool column_is_null(int column) const;
  // Each getter requires the column's stored type: a value of another type
  // (NULL included, except for the optional forms) is a failure, and so is
  // stored text that is not well-formed UTF-8.
  Result<std::int64_t> column_int64(int column) const;
  Result<std::optional<std::int64_t>> column_optional_int64(int column) const;
  Result<std::string> column_text(int column) const;
  Result<std::optional<std::string>> column_optional_text(int column) const;
  Result<SecretString> column_secret_text(int column) const;
  Result<std::vector<std::uint8_t>> column_blob(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* statement, bool* in_use, std::shared_ptr<std::size_t> open_count)
      : statement_(statement), in_use_(in_use), open_count_(std::move(open_count)) {}
  void release();

  sqlite3_stmt* statement_ = nullptr;
  bool* in_use_ = nullptr;  // the cache's flag for a cached statement, else null
  // The connection's count of its own statements not in the cache that are
  // still open; shared, so a statement that outlives its connection by
  // mistake does not write to freed memory.
  std::shared_ptr<std::size_t> open_count_;
};

class Connection {
 public:
  // Opens (or, with OpenMode::create, creates) the database file with
  // extended result codes, URI names and without the library's mutex.
  static Result<Connection> open(const std::filesystem::path& path, OpenMode mode);

  Connection();
  // Closes the connection (see close()).
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool is_open() const;
  // Finalizes every cached statement, then closes the database, so nothing
  // the library holds for this connection (its key included) outlives it.
  void close();

  // Runs a script of one or more statements; rows they answer are passed
  // over. The script is run straight from `script`, which is never copied
  // by this layer. A failure stops the script at the failing statement.
  Status exec(std::string_view script);

  // A new statement of its own.
  Result<Statement> prepare(std::string_view sql);
  // The statement for `sql` from the connection's cache, prepared on first
  // use. While it is held, another request for the same text gets a
  // statement of its own.
  Result<Statement> cached(std::string_view sql);

  Status set_busy_timeout(int milliseconds);

  // Rows changed by the last INSERT, UPDATE or DELETE; the rowid of the last insert.
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  // True while a transaction is open.
  bool in_transaction() const;
  // The extended result code of the most recent failure on this connection.
  int last_error_code() const;

  // The underlying handle, for library facilities this layer does not wrap.
  sqlite3* handle() const;

 private:
  struct State;
  explicit Connection(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A transaction begun with "BEGIN DEFERRED", rolled back when it is dropped
// without a successful commit.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);

  ~Transaction();
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&& other) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // "COMMIT". A failed commit leaves the transaction to be rolled back.
  Status commit();
  Connection& connection() { return *connection_; }

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
  bool done_ = false;
};

}  // namespace odl::db
