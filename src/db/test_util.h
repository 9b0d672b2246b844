// Helpers shared by the tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/secret.h"
#include "crypto/keys.h"
#include "crypto/start.h"
#include "db/connection.h"
#include "files/test_folder.h"

namespace odl::db::testing {

using files::testing::read_text;
using files::testing::TestFolder;
using files::testing::write_text;

// The crypto library is started before random bytes are asked of it, so a test can make a key
// without any setup of its own.
inline SecretBytes new_master_key() {
  EXPECT_TRUE(crypto::start_crypto().ok());
  return crypto::random_secret(crypto::kKeySize);
}

// The integer of a one-row, one-column query.
inline std::int64_t query_int(Connection& connection, std::string_view sql) {
  Result<Statement> statement = connection.prepare(sql);
  EXPECT_TRUE(statement.ok()) << sql;
  // EXPECT lets the function go on, and ASSERT cannot be used in one that returns a value, so a
  // statement that failed to prepare has to be left here before it is stepped.
  if (!statement.ok()) return -1;
  Result<bool> row = statement->step();
  EXPECT_TRUE(row.ok() && *row) << sql;
  Result<std::int64_t> value = statement->column_int64(0);
  EXPECT_TRUE(value.ok()) << sql;
  // A failed read gives -1 but has already failed the test above, so a genuine -1 can still be
  // told apart.
  return value.ok() ? *value : -1;
}

// The text of a one-row, one-column query.
inline std::string query_text(Connection& connection, std::string_view sql) {
  Result<Statement> statement = connection.prepare(sql);
  EXPECT_TRUE(statement.ok()) << sql;
  if (!statement.ok()) return {};
  Result<bool> row = statement->step();
  EXPECT_TRUE(row.ok() && *row) << sql;
  Result<std::string> value = statement->column_text(0);
  EXPECT_TRUE(value.ok()) << sql;
  // As in query_int, an empty result after a failure comes with a failed expectation.
  return value.ok() ? *value : std::string();
}

}  // namespace odl::db::testing
