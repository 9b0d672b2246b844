/*
 * Thin wrappers over the SQLite C API take SQL text in and give typed values out, and turn the
 * library's failures into one storage error. A connection hands out two kinds of statement:
 * one-off ones, finalized on release and tallied in a shared count, and cached ones, which go back
 * to the cache by lowering a flag they point to. Both must be released before the connection
 * closes, which assertions check. A transaction sends BEGIN, COMMIT and ROLLBACK through the
 * connection's script runner and keeps a pointer to it, so the connection must stay in place
 * meanwhile.
 */
#include "db/connection.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <cassert>
#include <climits>
#include <functional>
#include <map>
#include <utility>

#include "core/errors.h"
#include "core/text.h"
#include "db/wiping_memory.h"

namespace odl::db {

// ---------------------------------------------------------------- Statement

Statement::~Statement() { release(); }

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)),
      open_count_(std::move(other.open_count_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // What this object held goes first, while the pointers to the statement and its flag or count
    // are still there to release it by.
    release();
    statement_ = std::exchange(other.statement_, nullptr);
    in_use_ = std::exchange(other.in_use_, nullptr);
    open_count_ = std::move(other.open_count_);
  }
  return *this;
}

void Statement::release() {
  if (statement_ == nullptr) return;
  if (in_use_ != nullptr) {
    // A reset alone keeps the bound values, so they are cleared too; otherwise the next user of
    // this SQL text would start with this one's parameters. The reset also ends a half-read
    // SELECT, which could otherwise hold its read transaction open. Both come before the flag is
    // lowered, as the cache may hand the statement out from then on.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    *in_use_ = false;
  } else {
    sqlite3_finalize(statement_);
    if (open_count_ != nullptr) --*open_count_;
  }
  statement_ = nullptr;
  in_use_ = nullptr;
  open_count_.reset();
}

namespace {

// Only for calls that answer SQLITE_OK on success: SQLITE_ROW and SQLITE_DONE would count as
// failures here, so step() reads its code itself.
Status checked(int code) {
  if (code != SQLITE_OK) return storage_error();
  return ok_status();
}

}  // namespace

Status Statement::bind_int64(int index, std::int64_t value) {
  return checked(sqlite3_bind_int64(statement_, index, value));
}

Status Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT has the library copy the bytes before the call returns, so the caller's
  // buffer may go at once. The explicit length keeps a NUL inside the text.
  return checked(sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob still binds as a blob, not as NULL.
  if (bytes.empty()) return checked(sqlite3_bind_zeroblob(statement_, index, 0));
  return checked(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

Status Statement::bind_null(int index) { return checked(sqlite3_bind_null(statement_, index)); }

Status Statement::bind_optional_text(int index, const std::optional<std::string>& text) {
  return text ? bind_text(index, *text) : bind_null(index);
}

Result<bool> Statement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return storage_error();
}

Result<std::int64_t> Statement::execute() {
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const bool row, step());
    if (!row) break;
  }
  // The handle keeps this count, not the statement, so it is read right after the run, before
  // another write on the connection replaces it.
  return static_cast<std::int64_t>(sqlite3_changes64(sqlite3_db_handle(statement_)));
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(statement_); }

int Statement::parameter_index(const char* name) const { return sqlite3_bind_parameter_index(statement_, name); }

int Statement::column_count() const { return sqlite3_column_count(statement_); }

bool Statement::column_is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

namespace {

bool in_range(sqlite3_stmt* statement, int column) {
  return column >= 0 && column < sqlite3_column_count(statement);
}

std::string_view text_of(sqlite3_stmt* statement, int column) {
  // The text is asked for before its size, because the first call may convert the value and the
  // second then answers the UTF-8 length in bytes. The view points into library memory that lasts
  // only until the statement is stepped, reset or finalized, so callers must take what they need
  // before that.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  const int size = sqlite3_column_bytes(statement, column);
  return text == nullptr ? std::string_view() : std::string_view(text, static_cast<std::size_t>(size));
}

}  // namespace

Result<std::int64_t> Statement::column_int64(int column) const {
  // The library would convert silently, reading the text '12' as 12 and NULL as 0; the type check
  // turns such a mismatch into an error.
  if (!in_range(statement_, column) || sqlite3_column_type(statement_, column) != SQLITE_INTEGER) {
    return storage_error();
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
}

Result<std::optional<std::int64_t>> Statement::column_optional_int64(int column) const {
  // Only a column that exists can be answered as none. An index out of range falls through to
  // column_int64(), which fails, so it is not mistaken for a NULL.
  if (in_range(statement_, column) && column_is_null(column)) return std::optional<std::int64_t>();
  ODL_ASSIGN_OR_RETURN(const std::int64_t value, column_int64(column));
  return std::optional<std::int64_t>(value);
}

Result<std::string> Statement::column_text(int column) const {
  if (!in_range(statement_, column) || sqlite3_column_type(statement_, column) != SQLITE_TEXT) {
    return storage_error();
  }
  // Text that is not UTF-8 is damaged data, never a value to pass on.
  const std::string_view text = text_of(statement_, column);
  if (!text::is_valid_utf8(text)) return storage_error();
  return std::string(text);
}

Result<std::optional<std::string>> Statement::column_optional_text(int column) const {
  if (in_range(statement_, column) && column_is_null(column)) return std::optional<std::string>();
  ODL_ASSIGN_OR_RETURN(std::string value, column_text(column));
  return std::optional<std::string>(std::move(value));
}

Result<SecretString> Statement::column_secret_text(int column) const {
  if (!in_range(statement_, column) || sqlite3_column_type(statement_, column) != SQLITE_TEXT) {
    return storage_error();
  }
  return SecretString(text_of(statement_, column));
}

Result<std::vector<std::uint8_t>> Statement::column_blob(int column) const {
  if (!in_range(statement_, column) || sqlite3_column_type(statement_, column) != SQLITE_BLOB) {
    return storage_error();
  }
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  if (bytes == nullptr) return std::vector<std::uint8_t>();
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

// --------------------------------------------------------------- Connection

namespace {

// An in-memory database or a URI: no file of that name is made.
bool is_special_name(const std::filesystem::path& path) {
  const std::string& name = path.native();
  return name.empty() || name == ":memory:" || name.starts_with("file:");
}

}  // namespace

// Kept on the heap so that moving a Connection moves one pointer: the cache and its flags keep
// their addresses, and statements already handed out stay tied to them.
struct Connection::State {
  struct Cached {
    sqlite3_stmt* statement = nullptr;
    bool in_use = false;
  };

  sqlite3* db = nullptr;
  // Keyed by the SQL text; map nodes stay where they are, so the flags the
  // handed-out statements point to stay valid.
  std::map<std::string, Cached, std::less<>> cache;
  // Statements handed out by prepare() and not yet finalized. The library
  // keeps statements of its own (FTS5 does, until the handle is closed), so
  // the handle's list of statements is no measure of ours.
  std::shared_ptr<std::size_t> open_count = std::make_shared<std::size_t>(0);
};

Connection::Connection() = default;
Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::~Connection() { close(); }
Connection::Connection(Connection&& other) noexcept = default;

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Dropping the old state would free the cache but not the SQLite handle or its statements, so
    // they are closed first.
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

Result<Connection> Connection::open(const std::filesystem::path& path, OpenMode mode) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (mode == OpenMode::create) {
    flags |= SQLITE_OPEN_CREATE;
    // The library creates a missing file with the umask's mode; the file is
    // made here first so that only its owner may read it (an existing file
    // keeps its mode; its journal files take the file's).
    if (!is_special_name(path)) {
      // O_NOFOLLOW makes a symbolic link as the last part of the path a failure. Without O_EXCL an
      // existing file is accepted, and its contents stay, as nothing is truncated. The descriptor
      // only serves to create the file; the library opens it again by path.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) return storage_error();
      ::close(fd);
    }
  }
  (void)install_wiping_memory();  // before the library starts, on the first open
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    sqlite3_close(db);  // a handle is made even when opening fails
    return storage_error();
  }
  auto state = std::make_unique<State>();
  state->db = db;
  return Connection(std::move(state));
}

bool Connection::is_open() const { return state_ != nullptr && state_->db != nullptr; }

void Connection::close() {
  if (!is_open()) return;
  for (auto& [sql, cached] : state_->cache) {
    assert(!cached.in_use && "a cached statement outlived its connection");
    // Releasing a cached statement only resets it, so this is where it is finalized. That must
    // come before the close below, since the handle cannot be freed while its statements exist.
    sqlite3_finalize(cached.statement);
  }
  state_->cache.clear();
  assert(*state_->open_count == 0 && "a statement outlived its connection");
  // With a statement still open by mistake, the handle lingers until that
  // statement is finalized instead of failing here.
  sqlite3_close_v2(state_->db);
  state_->db = nullptr;
}

Status Connection::exec(std::string_view script) {
  if (!is_open() || script.size() > INT_MAX) return storage_error();
  const char* next = script.data();
  const char* const end = script.data() + script.size();
  while (next < end) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // One statement is compiled and run per round, because a later one may need what an earlier
    // one makes: in "CREATE TABLE a(x); INSERT INTO a VALUES(1);" the INSERT would not compile
    // before the CREATE has run. The library sets tail just past the statement it read, and the
    // next round starts there.
    if (sqlite3_prepare_v2(state_->db, next, static_cast<int>(end - next), &statement, &tail) !=
        SQLITE_OK) {
      return storage_error();
    }
    next = tail;
    if (statement == nullptr) continue;  // white space or a comment
    int code;
    do {
      code = sqlite3_step(statement);
    } while (code == SQLITE_ROW);
    sqlite3_finalize(statement);
    if (code != SQLITE_DONE) return storage_error();
  }
  return ok_status();
}

Result<Statement> Connection::prepare(std::string_view sql) {
  if (!is_open() || sql.size() > INT_MAX) return storage_error();
  sqlite3_stmt* statement = nullptr;
  // No tail is asked for, so only the first statement of the text is used. Blank text or a lone
  // comment compiles to no statement, which is a failure here, unlike in exec().
  if (sqlite3_prepare_v2(state_->db, sql.data(), static_cast<int>(sql.size()), &statement,
                         nullptr) != SQLITE_OK ||
      statement == nullptr) {
    sqlite3_finalize(statement);
    return storage_error();
  }
  ++*state_->open_count;
  return Statement(statement, nullptr, state_->open_count);
}

Result<Statement> Connection::cached(std::string_view sql) {
  if (!is_open() || sql.size() > INT_MAX) return storage_error();
  auto found = state_->cache.find(sql);
  if (found != state_->cache.end()) {
    // A compiled statement has one cursor and one set of parameters, so a second holder would
    // disturb the first. The extra one stays out of the cache.
    if (found->second.in_use) return prepare(sql);
    found->second.in_use = true;
    return Statement(found->second.statement, &found->second.in_use, nullptr);
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(state_->db, sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK ||
      statement == nullptr) {
    sqlite3_finalize(statement);
    return storage_error();
  }
  // The entry is made only after the text has compiled, so a failing text leaves nothing in the
  // cache.
  auto& entry = state_->cache[std::string(sql)];
  entry.statement = statement;
  entry.in_use = true;
  return Statement(statement, &entry.in_use, nullptr);
}

Status Connection::set_busy_timeout(int milliseconds) {
  if (!is_open()) return storage_error();
  return checked(sqlite3_busy_timeout(state_->db, milliseconds));
}

std::int64_t Connection::changes() const {
  return is_open() ? static_cast<std::int64_t>(sqlite3_changes64(state_->db)) : 0;
}

std::int64_t Connection::last_insert_rowid() const {
  return is_open() ? static_cast<std::int64_t>(sqlite3_last_insert_rowid(state_->db)) : 0;
}

bool Connection::in_transaction() const {
  return is_open() && sqlite3_get_autocommit(state_->db) == 0;
}

int Connection::last_error_code() const {
  return is_open() ? sqlite3_extended_errcode(state_->db) : SQLITE_MISUSE;
}

sqlite3* Connection::handle() const { return is_open() ? state_->db : nullptr; }

// -------------------------------------------------------------- Transaction

Result<Transaction> Transaction::begin(Connection& connection) {
  // DEFERRED takes no lock yet; the first read or write does, so a busy database may show up there
  // and not here. Inside an open transaction BEGIN fails.
  ODL_TRY(connection.exec("BEGIN DEFERRED"));
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(other.connection_), done_(std::exchange(other.done_, true)) {}

Transaction::~Transaction() {
  // The library may have rolled back by itself already (a full disk, for one).
  if (!done_ && connection_->in_transaction()) (void)connection_->exec("ROLLBACK");
}

Status Transaction::commit() {
  assert(!done_);
  // When COMMIT fails, the return comes before done_ is set, so the destructor still rolls back if
  // the transaction is open.
  ODL_TRY(connection_->exec("COMMIT"));
  done_ = true;
  return ok_status();
}

}  // namespace odl::db
