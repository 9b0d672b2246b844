// What the journal and dispatch benchmarks share: the rich-text document of
// the measured saves, a fresh vault filled with entries, the bare statements
// the baselines run, and the headless host as a child process.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files/test_folder.h"
#include "json/value.h"
#include "vault/lifecycle.h"

namespace odl::bench {

inline constexpr std::string_view kBenchPassword = "correct horse battery";
// A two-term prefix search; every tenth filler entry matches it.
inline constexpr std::string_view kQuery = "ВСТР бюдж";

// A document with headings, marked text (bold, italic, links) and bullet
// lists, repeated until its compact form is about `bytes` long.
json::Value rich_document(std::size_t bytes);
// The compact JSON text of rich_document(bytes), for the host requests.
std::string rich_document_text(std::size_t bytes);

// One statement prepared on the raw handle, its parameters bound by hand.
class BareStatement {
 public:
  BareStatement(sqlite3* db, std::string_view sql);
  ~BareStatement();
  BareStatement(const BareStatement&) = delete;
  BareStatement& operator=(const BareStatement&) = delete;

  void text(int index, std::string_view value);
  void integer(int index, std::int64_t value);
  // Steps through the rows, reading every column as the journal does; the
  // number of rows, or -1 when a step fails.
  int run();
  // The same, reading each column as what it stores (integers as integers,
  // texts as texts), as the planner's row mapping does.
  int run_typed();
  // The first column of the first row of the last run, as an integer.
  std::int64_t first_integer() const { return first_integer_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  std::int64_t first_integer_ = 0;
};

// One filler entry as the tables hold it: the text of its one-paragraph
// document, the plain text stored and indexed for it, its date and its
// creation time.
struct FillerEntry {
  std::string text;
  std::string plain;
  std::string date;
  std::string created_at;
};

// Writes `entries` entries made by `make` straight into the tables in one
// transaction (saving them one by one would take minutes), each full-text row
// numbered as the journal numbers it. False when any step fails.
bool fill_entries(db::OpenVault& vault, int entries, const std::function<FillerEntry(int)>& make);

// Fills an open vault with `entries` short entries; every tenth matches
// kQuery.
bool fill_vault(db::OpenVault& vault, int entries);

// A fresh vault (the real password cost) in a folder of its own, with
// `entries` filler entries.
class FilledVault {
 public:
  explicit FilledVault(int entries);
  bool ok() const { return vault_ != nullptr; }
  db::OpenVault& vault() { return vault_->vault; }
  sqlite3* handle() { return vault_->vault.connection.handle(); }

 private:
  files::testing::TestFolder folder_;
  std::unique_ptr<vault::CreatedVault> vault_;
};

}  // namespace odl::bench
