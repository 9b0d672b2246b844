// Tasks made from fragments of diary text. The page marks the selected text
// with a "taskLink" mark of a new fragment id and asks for a task; the task
// goes to the end of the inbox, titled with the marked text, and a row of
// task_links ties fragment, entry and task together. While nothing else has
// changed the creation can be undone: the task goes to the trash, the marks
// leave the entry and the link is cancelled for good.
//
// Each change is one transaction on the open vault's connection; a failure
// leaves no task, link, history event or entry change behind.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "journal/entries.h"
#include "json/value.h"
#include "planner/records.h"
#include "protocol/save_entry.h"
#include "task_links/task_links.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::planner {

inline constexpr std::string_view kDiaryReason = "diary";
inline constexpr std::string_view kUndoCreationReason = "undoCreation";

// The answer of a creation: the entry as saved with the new marks and the
// new task with its description.
struct LinkedTask {
  journal::Entry entry;
  Task task;
};

// {"entry": serialize_entry, "task": serialize_task}.
json::Value serialize_linked_task(LinkedTask linked);

// Every link that is not cancelled, in the database's order. Failure:
// "Не удалось сохранить связь с задачей".
Result<std::vector<task_links::TaskLink>> list_task_links(db::OpenVault& vault);

// Makes the task of fragment `fragment` of `entry` (the entry as the page
// would save it, with the fragment's new marks, and the revision it holds).
// The stored entry must be exactly what the page started from: the same
// revision, outside the trash, and the same document once the new marks are
// taken away, with the same title and date. A replay with an operation id
// already carried out for this entry and fragment writes nothing and answers
// the entry and task as stored now. Texts: "Неверный идентификатор";
// "Операция уже завершена" (the operation id was used otherwise, or its
// creation undone); "Запись изменилась. Повторите действие."; "Выделение
// изменилось. Повторите действие."; those of the fragment's title, the
// entry read and save, the task write and the history; "Не удалось
// сохранить связь с задачей".
Result<LinkedTask> create_linked_task(db::OpenVault& vault, protocol::SaveEntry entry,
                                      std::string_view fragment, std::string_view operation);

// Undoes the creation of fragment `fragment`'s task, given `entry` as the
// page would save it without the fragment's marks and the task revision it
// holds; answers the entry as saved. Texts: "Связь уже изменилась" (no
// active link of this fragment and entry that is not cancelled); "Задача
// уже изменилась. Отмена недоступна." (another task revision, or the task
// archived or in the trash); "Фрагмент изменился. Отмена недоступна."
// (the stored entry without the fragment's marks is not `entry`); those of
// the task read and write, the entry read and save, and the history;
// "Не удалось сохранить связь с задачей".
Result<journal::Entry> undo_linked_task(db::OpenVault& vault, protocol::SaveEntry entry,
                                        std::string_view fragment, std::int64_t revision);

}  // namespace odl::planner
