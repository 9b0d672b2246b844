// The one check every task the planner stores, and the one draft it keeps,
// passes before it is written; and the task date rules it applies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "planner/records.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::planner {

inline constexpr std::size_t kMaxTaskTitleLength = 300;  // Unicode scalar values

inline constexpr std::string_view kLinksInTaskText = "Связи разрешены только в дневнике";
inline constexpr std::string_view kTaskTitleText = "Введите название задачи (до 300 символов)";
inline constexpr std::string_view kTaskDateText = "Неверная дата задачи";
inline constexpr std::string_view kStartAfterDeadlineText = "Начало работ не может быть позже Дедлайна";

// A task date: exactly "YYYY-MM-DD" of a real day, years 0001 to 9999
// (parsing and writing it again give the same ten bytes). "Неверная дата задачи".
Status check_task_date(std::string_view text);

// True only when both dates are present and the start is greater in byte order.
bool start_after_deadline(const std::optional<std::string>& start_date,
                          const std::optional<std::string>& deadline);

// Checks `draft`, reading the assignee and attachment rows of `vault`, and
// changes nothing. The first failure wins, in this order: taskLink marks in
// the document (their own texts, then "Связи разрешены только в
// дневнике"); the id ("Неверный идентификатор"); the assignee, archived ones
// allowed (check_assignee_usable's texts); a title over 300 characters,
// when `strict` a blank title, and a revision below 0 ("Введите название
// задачи (до 300 символов)"); each date ("Неверная дата задачи"); when
// `strict` a start after the deadline ("Начало работ не может быть позже
// Дедлайна"); the document (validate_document's texts); each attachment it
// names (load_attachment_row's texts). The lenient form (`strict` false)
// guards the draft kept while the user is still typing.
Status validate_task_draft(db::OpenVault& vault, const Draft& draft, bool strict);

}  // namespace odl::planner
