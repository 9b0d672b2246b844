// History events written straight into planner_task_events for the tests of
// the history query, in-process or through the headless host.
#pragma once

#include <cstdint>
#include <string>

namespace odl::planner::testing {

inline constexpr const char* kHistoryTask = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";

// One event row; the fields left out take these values.
struct TestEvent {
  int id;
  const char* task = kHistoryTask;
  const char* kind = "created";
  std::int64_t epoch_ms = 0;  // 0: the id times 1000
  const char* local_date = "2024-03-01";
  const char* assignee = nullptr;
  const char* previous = nullptr;
  const char* context = "{}";
  const char* payload = "{}";
};

inline std::string sql_text(const char* text) { return text ? "'" + std::string(text) + "'" : "NULL"; }

// The INSERT of `e`, with revision 1, reason "task", operation "op" and a
// UTC offset of three hours.
inline std::string insert_event_sql(const TestEvent& e) {
  const std::int64_t epoch = e.epoch_ms != 0 ? e.epoch_ms : e.id * 1000;
  return "INSERT INTO planner_task_events(id,task_id,revision,occurred_at,kind,reason,payload,operation_id,"
         "local_date,utc_offset,epoch_ms,context,assignee_id,previous_assignee_id) VALUES(" +
         std::to_string(e.id) + ",'" + e.task + "',1,'2024-03-01T10:00:00+00:00','" + e.kind + "','task'," +
         sql_text(e.payload) + ",'op'," + sql_text(e.local_date) + ",10800," + std::to_string(epoch) + "," +
         sql_text(e.context) + "," + sql_text(e.assignee) + "," + sql_text(e.previous) + ")";
}

}  // namespace odl::planner::testing
