/*
 * Turns the planner's records into JSON: tasks and drafts become values for the answers, while a
 * stage becomes finished text for storage. Optional fields go through optional_text, so their keys
 * are present even when they hold nothing.
 */
#include "planner/records.h"

#include "json/json.h"

namespace odl::planner {
namespace {

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

}  // namespace

json::Value serialize_task(const Task& task) {
  // The writer sorts the keys of every answer; the order here is the record's.
  json::Value object;
  object.add("id", task.id);
  object.add("title", task.title);
  // A null document means that the description was not read. Leaving the key out keeps that apart
  // from a description that was read.
  if (!task.document.is_null()) object.add("document", task.document);
  object.add("excerpt", task.excerpt);
  object.add("startDate", optional_text(task.start_date));
  object.add("deadline", optional_text(task.deadline));
  object.add("assigneeId", optional_text(task.assignee_id));
  object.add("stageId", optional_text(task.stage_id));
  object.add("position", task.position);
  object.add("archived", task.archived);
  object.add("deleted", task.deleted);
  object.add("revision", task.revision);
  object.add("updatedAt", task.updated_at);
  return object;
}

json::Value serialize_task_list(const std::vector<Task>& tasks) {
  json::Array list;
  list.reserve(tasks.size());
  for (const Task& task : tasks) list.push_back(serialize_task(task));
  // Moving the array avoids another deep copy of every task; an empty list still gives an array.
  return json::Value(std::move(list));
}

json::Value serialize_draft(const Draft& draft) {
  json::Value object;
  object.add("id", draft.id);
  object.add("title", draft.title);
  // Unlike in a task, the document is added without a null test, so a draft has this key in every
  // case.
  object.add("document", draft.document);
  object.add("startDate", optional_text(draft.start_date));
  object.add("deadline", optional_text(draft.deadline));
  object.add("assigneeId", optional_text(draft.assignee_id));
  object.add("revision", draft.revision);
  return object;
}

std::string serialize_stage(const Stage& stage) {
  json::Value object;
  object.add("id", stage.id);
  object.add("title", stage.title);
  object.add("completed", stage.completed);
  // The stored text follows the order of the add calls above, so reordering them changes what is
  // written.
  return json::write(object);
}

}  // namespace odl::planner
