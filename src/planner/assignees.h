// Assignees, the people tasks are given to: their display names and
// uniqueness keys, the checks that a key is free and that an assignee may be
// put on a task, their rows and the snapshot history events carry. Every
// database failure of the assignee tables is kAssigneeStorageText.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"
#include "json/value.h"

namespace odl::planner {

inline constexpr std::size_t kMaxAssigneeNameLength = 100;  // scalar values, after NFC

inline constexpr std::string_view kAssigneeNameText = "Введите имя исполнителя (до 100 символов)";
inline constexpr std::string_view kAssigneeNameTakenText = "Исполнитель с таким именем уже существует";
inline constexpr std::string_view kAssigneeNameArchivedText =
    "Такой исполнитель уже в архиве. Покажите архивных и восстановите его.";
inline constexpr std::string_view kAssigneeGoneText = "Исполнитель больше не существует";
inline constexpr std::string_view kAssigneeArchivedText =
    "Исполнитель в архиве. Выберите другого или восстановите его.";

struct AssigneeName {
  std::string name;      // the display form, stored and shown
  std::string name_key;  // the uniqueness key, stored and compared, never shown
};

// One row of planner_assignees.
struct Assignee {
  std::string id;
  std::string name;
  bool archived = false;
  std::int64_t revision = 0;
  std::string created_at;
  std::string updated_at;

  friend bool operator==(const Assignee&, const Assignee&) = default;
};

// The display name: NFC of `raw`, cut at every run of White_Space and joined
// with single spaces, 1 to 100 scalar values ("Введите имя исполнителя (до
// 100 символов)"). The key: NFKC of the full case folding (not the Turkic
// one) of NFKC of the display name.
Result<AssigneeName> normalize_assignee_name(std::string_view raw);

// Whether `name_key` is free for assignee `id` (its own row never counts):
// "Исполнитель с таким именем уже существует" when an active assignee has
// it, "Такой исполнитель уже в архиве. …" when an archived one has it.
Status check_assignee_name_free(db::Connection& connection, std::string_view name_key,
                                std::string_view id);

// Whether assignee `assignee_id` may be put on a task whose assignee is now
// `current_id`: none passes without a query; then "Неверный
// идентификатор", "Исполнитель больше не существует", and, unless
// `allow_archived` or the task already has it, "Исполнитель в архиве. …".
Status check_assignee_usable(db::Connection& connection, const std::optional<std::string>& assignee_id,
                             const std::optional<std::string>& current_id, bool allow_archived);

// The next assignee of `rows`, a statement whose columns are id, name,
// archived, revision, created_at, updated_at; nullopt at the end.
Result<std::optional<Assignee>> read_assignee_rows(db::Statement& rows);

// {"archived", "createdAt", "id", "name", "revision", "updatedAt"}.
json::Value serialize_assignee(const Assignee& assignee);

// null for none, else {"id", "name"} with the name stored now. A missing row
// is kAssigneeStorageText too.
Result<json::Value> assignee_snapshot(db::Connection& connection,
                                      const std::optional<std::string>& assignee_id);

}  // namespace odl::planner
