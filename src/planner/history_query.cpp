/*
 * Answers one page of task events, first as data and then as JSON. The filters are checked before
 * anything else, so a refused query runs no SQL. Then a statement is built with only the clauses
 * it needs, its parameters are bound by name, and rows are read until they run out or a 201st
 * shows that more follow. An event's JSON text is parsed as it joins the page, and the last event
 * kept supplies the next cursor. The clause texts, the bound names and the column order have to
 * change together.
 */
#include "planner/history_query.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <variant>

#include "core/calendar_date.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "json/json.h"

namespace odl::planner {
namespace {

using db::kHistoryStorageText;
namespace filter = protocol::history::assignee_filter;

// read_history_row takes these by position, 0 to 11, so their order is fixed. The assignee columns
// are not selected, which is why the page is read with AssigneeColumns::skip.
constexpr std::string_view kPageColumns =
    "SELECT id,task_id,revision,occurred_at,kind,reason,payload,operation_id,local_date,utc_offset,context,"
    "epoch_ms FROM planner_task_events";
// 201 is kHistoryPageSize plus one: the extra row proves that a next page exists. The id settles
// the order of equal times, as the cursor clause expects.
constexpr std::string_view kPageOrder = " ORDER BY epoch_ms,id LIMIT 201";
// Without a context an empty assignee_id alone does not count, though a change to or from nobody
// still does. json_type gives the text 'null' for a JSON null but SQL NULL for an absent key, so a
// payload without "assignee" does not match the last arm.
constexpr std::string_view kNoneAssigneeClause =
    " AND ((context IS NOT NULL AND assignee_id IS NULL) OR (kind IN('assigned','reassigned','unassigned') AND "
    "(assignee_id IS NULL OR previous_assignee_id IS NULL)) OR (kind IN('completed','reopened') AND "
    "json_type(payload,'$.assignee')='null'))";
// The previous person counts only for the three kinds that change the assignee.
constexpr std::string_view kPersonClause =
    " AND (assignee_id=:person OR (kind IN('assigned','reassigned','unassigned') AND previous_assignee_id=:person))";

// A date that reads with "%Y-%m-%d" and writes back as the same text.
Status check_history_date(const std::optional<std::string>& date) {
  if (!date) return ok_status();
  const std::optional<CalendarDate> parsed = parse_calendar_date(*date);
  // The fixed width matters because dates are compared as text, here and in SQL: "2024-3-01" would
  // sort after "2024-12-01".
  if (!parsed || format_calendar_date(*parsed) != *date) return fail(kHistoryDateText);
  return ok_status();
}

bool is_event_kind(std::string_view kind) {
  return std::find(std::begin(kHistoryEventKinds), std::end(kHistoryEventKinds), kind) !=
         std::end(kHistoryEventKinds);
}

// What the query's checks make of it for the page statement.
struct PageParameters {
  std::int64_t through = 0;
  std::string kinds;  // JSON array text
  std::optional<std::string> person;
};

// The page statement for the filters `query` sets, with only their
// clauses: one task's page walks history_task_time in its order; a page
// filtered at most by dates and the cursor picks its 201 ids from
// history_day_time (the smallest index that holds the time) and reads only
// those rows; any other page reads the table. Every form answers the rows,
// in the order, that one statement testing each filter against its
// parameter would.
std::string page_statement(const HistoryQuery& query) {
  std::string where = " WHERE id<=:through";
  if (query.task_id) where += " AND task_id=:task";
  // A row whose local_date is NULL fails either comparison, so a date bound leaves it out.
  if (query.from) where += " AND local_date>=:from";
  if (query.to) where += " AND local_date<=:to";
  // Continues strictly after the cursor: from (5000, 2) it takes (5000, 3) and (6000, 1), but not
  // (5000, 2) again.
  if (query.cursor) where += " AND (epoch_ms>:epoch OR (epoch_ms=:epoch AND id>:id))";
  if (!query.kinds.empty()) where += " AND kind IN(SELECT value FROM json_each(:kinds))";
  if (std::holds_alternative<filter::None>(query.assignee)) where += kNoneAssigneeClause;
  if (std::holds_alternative<filter::Person>(query.assignee)) where += kPersonClause;
  where += kPageOrder;

  std::string sql(kPageColumns);
  if (query.task_id) {
    // SQLite refuses to prepare the statement if this index is missing or unusable, so a change to
    // the index must be matched here.
    sql += " INDEXED BY history_task_time";
    sql += where;
  } else if (query.kinds.empty() && std::holds_alternative<filter::All>(query.assignee)) {
    sql += " WHERE id IN(SELECT id FROM planner_task_events INDEXED BY history_day_time";
    sql += where;
    // IN keeps no order, so the picked rows are sorted again.
    sql += ") ORDER BY epoch_ms,id";
  } else {
    sql += where;
  }
  return sql;
}

// Binds each named parameter the page statement has.
class NamedBinder {
 public:
  explicit NamedBinder(db::Statement& statement) : statement_(statement) {}
  Status integer(const char* name, std::int64_t value) {
    // Index 0 means the statement has no such parameter because its filter is not set. That counts
    // as success and lets bind_page offer every name.
    const int index = statement_.parameter_index(name);
    return index == 0 ? ok_status() : statement_.bind_int64(index, value);
  }
  Status text(const char* name, const std::optional<std::string>& value) {
    const int index = statement_.parameter_index(name);
    return index == 0 ? ok_status() : statement_.bind_optional_text(index, value);
  }

 private:
  db::Statement& statement_;
};

Status bind_page(db::Statement& statement, const HistoryQuery& query, const PageParameters& p) {
  NamedBinder bind(statement);
  ODL_TRY(bind.integer(":through", p.through));
  ODL_TRY(bind.text(":task", query.task_id));
  ODL_TRY(bind.text(":from", query.from));
  ODL_TRY(bind.text(":to", query.to));
  // Without a cursor the zeros go nowhere, since the statement then has no :epoch or :id.
  ODL_TRY(bind.integer(":epoch", query.cursor ? query.cursor->epoch_ms : 0));
  ODL_TRY(bind.integer(":id", query.cursor ? query.cursor->id : 0));
  ODL_TRY(bind.text(":kinds", p.kinds));
  ODL_TRY(bind.text(":person", p.person));
  return ok_status();
}

// Parses the payload and the context of `stored` into its event.
Status parse_event_json(StoredEvent& stored) {
  TaskEvent& e = stored.event;
  ODL_ASSIGN_OR_RETURN(e.payload, relabel(json::parse(stored.payload), kDamagedHistoryText));
  if (stored.context) {
    ODL_ASSIGN_OR_RETURN(e.context, relabel(json::parse(*stored.context), kDamagedHistoryText));
  }
  return ok_status();
}

json::Value optional_value(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

}  // namespace

Result<HistoryPage> query_task_history(db::Connection& connection, const HistoryQuery& query) {
  if (query.task_id) ODL_TRY(files::validate_id(*query.task_id));
  ODL_TRY(check_history_date(query.from));
  ODL_TRY(check_history_date(query.to));
  if (query.from && query.to && *query.from > *query.to) return fail(kHistoryPeriodText);
  json::Array kinds;
  for (const std::string& kind : query.kinds) {
    if (!is_event_kind(kind)) return fail(kEventKindText);
    kinds.emplace_back(kind);
  }

  PageParameters parameters;
  parameters.kinds = json::write(json::Value(std::move(kinds)));
  if (const auto* person = std::get_if<filter::Person>(&query.assignee)) {
    ODL_TRY(files::validate_id(person->id));
    parameters.person = person->id;
  }

  // Later pages keep the first page's limit: if it was 520, an event 521 added in between stays
  // out whatever its time.
  if (query.cursor) {
    parameters.through = query.cursor->through_id;
  } else {
    // max(id) is NULL for an empty table; coalesce makes it 0, so the read of a plain integer
    // succeeds.
    ODL_ASSIGN_OR_RETURN(db::Statement highest, db::bound(connection, kHistoryStorageText,
                                                          "SELECT coalesce(max(id),0) FROM planner_task_events"));
    ODL_ASSIGN_OR_RETURN(std::tie(parameters.through), db::single_row<std::int64_t>(highest, kHistoryStorageText));
  }

  ODL_ASSIGN_OR_RETURN(db::Statement statement, relabel(connection.cached(page_statement(query)), kHistoryStorageText));
  ODL_TRY(relabel(bind_page(statement, query, parameters), kHistoryStorageText));
  HistoryPage page;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(std::optional<StoredEvent> row,
                         db::read_next_row(statement, kHistoryStorageText, [](const db::Statement& rows) {
                           return read_history_row(rows, AssigneeColumns::skip);
                         }));
    if (!row) break;
    StoredEvent& stored = *row;
    // Tested after the read, so exactly 200 matches end without a cursor. The cursor names the
    // 200th event, not this row, because the next page starts strictly after it.
    if (page.events.size() == kHistoryPageSize) {
      // This row only shows that more follow; it is not parsed.
      const TaskEvent& last = page.events.back();
      page.next = HistoryCursor{last.epoch_ms, last.id, parameters.through};
      break;
    }
    ODL_TRY(parse_event_json(stored));
    page.events.push_back(std::move(stored.event));
  }
  return page;
}

json::Value serialize_history_page(const HistoryPage& page) {
  json::Array events;
  events.reserve(page.events.size());
  for (const TaskEvent& e : page.events) {
    json::Value object;
    object.add("id", e.id);
    object.add("taskId", e.task_id);
    object.add("revision", e.revision);
    object.add("occurredAt", e.occurred_at);
    object.add("kind", e.kind);
    object.add("reason", e.reason);
    object.add("payload", e.payload);
    object.add("operationId", optional_value(e.operation_id));
    object.add("localDate", optional_value(e.local_date));
    // An offset of 0 stays 0; only a missing one becomes null.
    object.add("utcOffset", e.utc_offset ? json::Value(*e.utc_offset) : json::Value());
    object.add("context", e.context);
    object.add("incomplete", e.incomplete);
    events.push_back(std::move(object));
  }
  json::Value answer;
  answer.add("events", json::Value(std::move(events)));
  if (page.next) {
    json::Value next;
    next.add("epochMs", page.next->epoch_ms);
    next.add("id", page.next->id);
    next.add("throughId", page.next->through_id);
    answer.add("next", std::move(next));
  } else {
    answer.add("next", json::Value());
  }
  return answer;
}

}  // namespace odl::planner
