/*
 * Checks a draft rule by rule and returns at the first failure, so the order of the steps decides
 * which text the user sees. Rules on the draft's own values mix with lookups of its assignee and
 * attachments in the vault. The strict flag adds only the blank title and the date order.
 */
#include "planner/draft_validation.h"

#include <vector>

#include "core/calendar_date.h"
#include "core/text.h"
#include "db/open_vault.h"
#include "files/id.h"
#include "journal/attachment_store.h"
#include "journal/document.h"
#include "planner/assignees.h"
#include "task_links/task_link_marks.h"

namespace odl::planner {

Status check_task_date(std::string_view text) {
  // The year 0000 would read and write back unchanged, but is no task date.
  if (text.size() != 10 || text.starts_with("0000")) return fail(kTaskDateText);
  // Writing the date back and comparing refuses any spelling the parser may accept but the
  // formatter would not produce.
  const std::optional<CalendarDate> date = parse_calendar_date(text);
  if (!date || format_calendar_date(*date) != text) return fail(kTaskDateText);
  return ok_status();
}

bool start_after_deadline(const std::optional<std::string>& start_date,
                          const std::optional<std::string>& deadline) {
  // Byte order equals calendar order only for checked dates of fixed width, so validation calls
  // this after check_task_date.
  return start_date && deadline && *start_date > *deadline;
}

Status validate_task_draft(db::OpenVault& vault, const Draft& draft, bool strict) {
  ODL_ASSIGN_OR_RETURN(const task_links::FragmentIds fragments,
                       task_links::collect_fragment_ids(draft.document));
  if (!fragments.empty()) return fail(kLinksInTaskText);
  ODL_TRY(files::validate_id(draft.id));
  ODL_TRY(check_assignee_usable(vault.connection, draft.assignee_id, std::nullopt, true));
  // Counts the untrimmed title: 301 spaces are too long in either form.
  if (text::count_scalar_values(draft.title) > kMaxTaskTitleLength) {
    return fail(kTaskTitleText);
  }
  if (strict && text::trim_white_space(draft.title).empty()) return fail(kTaskTitleText);
  if (draft.revision < 0) return fail(kTaskTitleText);
  for (const std::optional<std::string>* date : {&draft.start_date, &draft.deadline}) {
    if (*date) ODL_TRY(check_task_date(**date));
  }
  if (strict && start_after_deadline(draft.start_date, draft.deadline)) {
    return fail(kStartAfterDeadlineText);
  }
  ODL_ASSIGN_OR_RETURN(const std::vector<std::string> attachments,
                       journal::validate_document(draft.document));
  for (const std::string& id : attachments) ODL_TRY(journal::load_attachment_row(vault, id));
  return ok_status();
}

}  // namespace odl::planner
