// The fixture of the planner's tests through the headless host: one host
// and one vault for the whole suite, and a look at the stored tables, taken
// with the vault locked in the host and opened here with the recovery key.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "headless/test_host.h"
#include "json/json.h"
#include "vault/lifecycle.h"

namespace odl::planner::testing {

inline constexpr std::string_view kHostPassword = "0123456789";

class PlannerHost : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    host_ = new headless::testing::HostProcess();
    const std::string created = host_->call(R"({"type":"create","password":")" + std::string(kHostPassword) + "\"}");
    Result<json::Value> reply = json::parse(created);
    ASSERT_TRUE(reply.ok()) << created;
    const json::Value* key = reply->find("recoveryKey");
    ASSERT_TRUE(key != nullptr && key->is_string()) << created;
    recovery_key_ = new std::string(key->as_string());
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(host_->finish(), 0);
    EXPECT_EQ(host_->standard_error(), "");
    delete host_;
    delete recovery_key_;
    host_ = nullptr;
    recovery_key_ = nullptr;
  }

  static std::string call(const std::string& request) { return host_->call(request); }

  // Runs `use` on the stored database: the vault is locked in the host,
  // opened here with the recovery key, and unlocked in the host again after.
  template <class Use>
  static void with_stored(Use&& use) {
    EXPECT_EQ(call(R"({"type":"lock"})"), "true");
    {
      Result<db::OpenVault> opened = vault::unlock_vault(host_->vault_dir(), *recovery_key_, true, {});
      EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
      if (opened.ok()) use(opened->connection);
    }
    EXPECT_EQ(call(R"({"type":"unlock","credential":")" + std::string(kHostPassword) + R"(","recovery":false})"),
              "true");
  }

  // The first column of the first row of `sql`: text, or none for NULL.
  static std::optional<std::string> stored_text(std::string_view sql) {
    std::optional<std::string> text;
    with_stored([&](db::Connection& connection) {
      Result<db::Statement> select = connection.prepare(sql);
      EXPECT_TRUE(select.ok() && *select->step()) << sql;
      if (!select.ok()) return;
      Result<std::optional<std::string>> column = select->column_optional_text(0);
      EXPECT_TRUE(column.ok()) << sql;
      if (column.ok()) text = *column;
    });
    return text;
  }

  // Runs a script on the stored database.
  static void stored_exec(std::string_view script) {
    with_stored([&](db::Connection& connection) { EXPECT_TRUE(connection.exec(script).ok()) << script; });
  }

  static headless::testing::HostProcess* host_;
  static std::string* recovery_key_;
};

inline headless::testing::HostProcess* PlannerHost::host_ = nullptr;
inline std::string* PlannerHost::recovery_key_ = nullptr;

}  // namespace odl::planner::testing
