// Helpers shared by the tests of this folder: an open vault with the
// planner's tables, tasks written straight into them, and short forms of
// the results.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "db/test_util.h"
#include "journal/test_support.h"
#include "planner/records.h"

namespace odl::planner::testing {

using journal::testing::paragraph_doc;
using journal::testing::parsed;
using journal::testing::TestVault;

inline std::string text_of(const Status& status) { return status.ok() ? "ok" : status.error(); }
template <class T>
std::string text_of(const Result<T>& result) {
  return result.ok() ? "ok" : result.error();
}

// A vault of its own for each test, with SQL at hand.
class PlannerTest : public ::testing::Test {
 protected:
  db::Connection& db() { return vault_->connection; }
  void run(const std::string& sql) { ASSERT_TRUE(db().exec(sql).ok()) << sql; }
  std::int64_t count(std::string_view sql) { return db::testing::query_int(db(), sql); }
  std::string text(std::string_view sql) { return db::testing::query_text(db(), sql); }

  // A task row: id, stage (SQL text, "NULL" for the inbox), position and flags.
  void add_task(std::string_view id, std::string_view stage = "NULL", std::int64_t position = 0,
                bool archived = false, bool deleted = false) {
    run("INSERT INTO planner_tasks(id,title,stage_id,position,archived,deleted,created_at,updated_at,revision) "
        "VALUES('" + std::string(id) + "','Задача'," + std::string(stage) + "," + std::to_string(position) + "," +
        (archived ? "1" : "0") + "," + (deleted ? "1" : "0") + ",'t','t',1)");
  }
  // The id of the first stored stage.
  std::string first_stage() { return text("SELECT id FROM planner_stages ORDER BY position LIMIT 1"); }

  TestVault vault_;
};

// Pieces of documents as JSON text: a text node, one with the taskLink mark
// of `fragment`, a paragraph of children and a document of blocks (each list
// joined with ",").
inline std::string plain(std::string_view text) { return R"({"type":"text","text":)" + journal::testing::quoted(text) + "}"; }
inline std::string marked(std::string_view text, std::string_view fragment) {
  return R"({"type":"text","text":)" + journal::testing::quoted(text) +
         R"(,"marks":[{"type":"taskLink","attrs":{"fragmentId":")" + std::string(fragment) + R"("}}]})";
}
inline std::string paragraph(const std::string& children) {
  return R"({"type":"paragraph","content":[)" + children + "]}";
}
inline std::string doc(const std::string& blocks) { return R"({"type":"doc","content":[)" + blocks + "]}"; }

// A task with its description: one paragraph of `words`.
inline Task task_with_document(std::string id, std::string_view words) {
  Task task;
  task.id = std::move(id);
  task.title = "Купить хлеб";
  task.document = parsed(paragraph_doc(words));
  task.revision = 1;
  task.updated_at = "2024-03-01T10:00:00+00:00";
  return task;
}

// The id of task number `n`; ids sort as their numbers do.
inline std::string numbered_id(int n) {
  char id[37];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
  return id;
}

// The numbers of the numbered tasks of a list, or its failure text.
inline std::string numbers_of(const Result<std::vector<Task>>& tasks) {
  if (!tasks.ok()) return tasks.error();
  std::string numbers;
  for (const Task& task : tasks.value()) {
    numbers += (numbers.empty() ? "" : " ") + std::to_string(std::stoi(task.id.substr(24)));
  }
  return numbers;
}

}  // namespace odl::planner::testing
