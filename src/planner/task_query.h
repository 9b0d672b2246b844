// The filtered task query (request queryPlannerTasks): a list, a date
// window, an assignee, a stage, prefix full-text search over titles and
// descriptions, and paging by id. Every value the user gave is bound as a
// parameter; the statement's text depends only on which filters are set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "planner/records.h"

namespace odl::planner {

using TaskQuery = protocol::planner::Query;

inline constexpr std::size_t kMaxTaskSearchBytes = 2048;
inline constexpr std::string_view kTaskSearchText = "Неверный поисковый запрос";

// The full-text expression of `search`: each term between runs of
// White_Space that holds a word for the tokenizer, as a quoted prefix phrase
// (inner double quotes doubled), joined with " AND "; terms without a word
// would match nothing and are left out. Empty: no search. Over 2,048 bytes,
// or holding U+0000: "Неверный поисковый запрос".
Result<std::string> task_search_expression(std::string_view search);

// At most 100 tasks in ascending id order, after `after` when given, without
// descriptions. Checks, in this order: the period ("Неверная дата задачи",
// "Начало периода позже его окончания"); the list, where the empty view is
// the board ("Неизвестный список задач"); `assigneeId` and `stageId`, where
// "none" means without one and anything else must be an id; `after`
// ("Неверный идентификатор" for the three); the search. A task matches a
// window when its own span (start date to deadline, a missing end open)
// overlaps it; with a bound given, tasks with neither date match only when
// `includeUndated`. Reads fail with "Ошибка хранилища задач".
Result<std::vector<Task>> query_planner_tasks(db::Connection& connection, const TaskQuery& query);

}  // namespace odl::planner
