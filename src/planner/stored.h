// Reading back the planner's stored JSON texts: each stage's payload in
// planner_stages and the one draft in planner_meta. The readers are strict:
// a text that is not exactly the record's JSON form (white space only space,
// tab, line feed and carriage return; every field once; nesting below 128)
// is damaged data, "Повреждены данные Планера". Nothing is repaired or
// skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "planner/records.h"

namespace odl::planner {

inline constexpr std::string_view kDamagedPlannerText = "Повреждены данные Планера";

// One stage text: an object with exactly "id", "title" and "completed" in
// any order, or the array [id, title, completed].
Result<Stage> parse_stage_payload(std::string_view text);

// The stored draft: none for NULL; else an object of the seven draft keys
// ("startDate", "deadline" and "assigneeId" may be left out) or the array of
// all seven.
Result<std::optional<Draft>> parse_planner_draft(std::optional<std::string> text);

// The board's stages in position order. A failing read is
// "Не удалось сохранить Планер"; one damaged payload fails the whole list.
Result<std::vector<Stage>> read_stage_list(db::Connection& connection);

}  // namespace odl::planner
