// Task-link marks in documents: a "taskLink" mark on the text nodes of a
// diary fragment names the fragment by its "fragmentId" (a UUID); the task
// made from the fragment is linked to that id.
//
// The rules: the mark sits only on a text node whose "text" is a non-empty
// string, at most once per node, and its "fragmentId" is a UUID. One
// fragment may cover many text nodes. Everything here is a pure function of
// its arguments.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/value.h"

namespace odl::task_links {

// The distinct fragment ids in ascending byte order.
using FragmentIds = std::set<std::string>;

// Checks the mark rules of `node` and its subtree (pre-order, each node's
// marks before its children) and adds every fragment id to `ids`. Texts:
// "Неверная связь" (a taskLink mark without a string fragmentId),
// "Неверный идентификатор" (a fragmentId that is no UUID), "Неверная
// связанная область" (a taskLink mark on a node that is not a non-empty text
// node, or a second one on one node). Other marks are not examined.
Status walk_task_link_marks(const json::Value& node, FragmentIds& ids);

// The fragment-id set of a document, or the first rule it breaks.
Result<FragmentIds> collect_fragment_ids(const json::Value& document);

// A copy of `node` without the taskLink marks of `fragment_id`, in normal
// form: a "marks" array left empty is removed, and in every "content" array
// each run of neighbouring text nodes with equal marks becomes one node
// (the first one, holding the run's joined text).
json::Value strip_task_link_marks(const json::Value& node, std::string_view fragment_id);

// Appends to `text`, depth first, the text of every node that carries the
// taskLink mark of `fragment_id`, one space for every "hardBreak" and one
// space after the children of every node that has a "content" array.
void collect_fragment_text(const json::Value& node, std::string_view fragment_id,
                           std::string& text);

// The task title made from fragment `fragment_id` of `document`: its text with
// every run of White_Space and U+FEFF characters made one space, without
// spaces at either end. Texts: "Выделите текст для названия задачи" (no
// text), "Название слишком длинное" (over 300 scalar values).
Result<std::string> fragment_task_title(const json::Value& document, std::string_view fragment_id);

}  // namespace odl::task_links
