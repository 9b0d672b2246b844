// The planner's nested request records: the task draft, the stage, the
// board change (field `change` of plannerChange) and the task query (field
// `query` of queryPlannerTasks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "json/value.h"

namespace odl::protocol::planner {

// "struct Draft" / "struct Draft with 7 elements". `start_date`, `deadline`
// and `assignee_id` may be left out of the object form; in the array form
// only `start_date` and `assignee_id` take none when the array ends just
// before them, so a valid array always has all seven elements.
struct Draft {
  std::string id;
  std::string title;
  json::Value document;  // any JSON value; checked by the draft validation
  std::optional<std::string> start_date;
  std::optional<std::string> deadline;
  std::optional<std::string> assignee_id;
  std::int64_t revision = 0;
};

// "struct Stage" / "struct Stage with 3 elements"; all three keys required.
struct Stage {
  std::string id;
  std::string title;
  bool completed = false;
};

// "struct Query": every key may be left out (also at the end of the array
// form); null is taken only by the four text-or-null fields.
struct Query {
  std::string view;
  std::optional<std::string> from;
  std::optional<std::string> to;
  bool include_undated = false;
  std::optional<std::string> assignee_id;
  std::optional<std::string> stage_id;
  std::string search;
  std::optional<std::string> after;
};

// The variants of Change, tagged by "action" ("save", "draft", "move",
// "flag", "stages", or their position 0 to 4). Messages name them
// "struct variant Change::<Variant>".
namespace change {
struct Save {
  planner::Draft draft;
};
struct Draft {
  std::optional<planner::Draft> draft;  // none clears the stored draft
};
struct Move {
  std::string id;
  std::int64_t revision = 0;
  std::optional<std::string> stage;   // none: the inbox
  std::optional<std::string> before;  // none: at the end
};
struct Flag {
  std::string id;
  std::int64_t revision = 0;
  std::string field;
  bool value = false;
};
struct Stages {
  std::vector<Stage> stages;
  std::int64_t revision = 0;
  std::optional<std::string> removed;
  std::optional<std::string> destination;
};
}  // namespace change

// "internally tagged enum Change".
using Change =
    std::variant<change::Save, change::Draft, change::Move, change::Flag, change::Stages>;

// Decoders; each moves the texts and JSON values out of `value`.
Result<Draft> deserialize_draft(json::Value&& value);
Result<Stage> deserialize_stage(json::Value&& value);
Result<std::vector<Stage>> deserialize_stage_list(json::Value&& value);  // "a sequence"
Result<Change> deserialize_planner_change(json::Value&& value);
Result<Query> deserialize_planner_task_query(json::Value&& value);

// The field readers the request table uses. (The reader of Change lives in
// namespace `change`, where argument-dependent lookup finds it.)
namespace change {
odl::Status read_value(json::Value& value, planner::Change& out);
}  // namespace change
odl::Status read_value(json::Value& value, Draft& out);
odl::Status read_value(json::Value& value, std::optional<Draft>& out);  // null: none
odl::Status read_value(json::Value& value, Stage& out);
odl::Status read_value(json::Value& value, std::vector<Stage>& out);
odl::Status read_value(json::Value& value, Query& out);

}  // namespace odl::protocol::planner
