// The list of assignees as the user keeps it (requests assignees and
// assigneeChange): the whole list, and one change that creates, renames,
// archives or restores an assignee in a transaction of its own. Names are
// unique under their key, archived ones included; nobody is ever deleted.
#pragma once

#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "db/open_vault.h"
#include "planner/assignees.h"
#include "protocol/assignee_change.h"

namespace odl::planner {

using AssigneeChange = protocol::assignees::Change;

inline constexpr std::string_view kAssigneeIdTakenText = "Идентификатор исполнителя уже используется";
inline constexpr std::string_view kAssigneeChangedText =
    "Исполнитель изменился. Список обновлён; повторите действие.";

// Every assignee, ordered by name key, then id (so regardless of letter
// case), archived ones among the others. Failure: "Не удалось сохранить
// исполнителей".
Result<std::vector<Assignee>> list_assignees(db::Connection& connection);

// Applies `change` in one transaction and answers the list read after the
// commit. A create under an id already stored with the same name key is
// taken as done and writes nothing; under an id with another key it is
// "Идентификатор исполнителя уже используется". A rename or an archive must
// name the stored revision ("Исполнитель изменился. Список обновлён;
// повторите действие."). The texts of normalize_assignee_name and
// check_assignee_name_free pass on; every database failure is "Не удалось
// сохранить исполнителей". A failed change leaves the table as it was.
Result<std::vector<Assignee>> change_assignee(db::OpenVault& vault, const AssigneeChange& change);

// The JSON array of the answers, one serialize_assignee per assignee.
json::Value serialize_assignee_list(const std::vector<Assignee>& assignees);

}  // namespace odl::planner
