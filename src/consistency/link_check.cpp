#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "consistency/check_support.h"
#include "consistency/checks.h"
#include "files/id.h"
#include "journal/entries.h"
#include "task_links/task_link_marks.h"
#include "task_links/task_links.h"
#include "db/open_vault.h"

namespace odl::consistency {
namespace {

using task_links::kTaskLinkStorageText;
using task_links::TaskLink;

constexpr std::string_view kLinksText = "Повреждены связи задач";
constexpr std::string_view kDamagedDocumentText = "Повреждён документ";
constexpr std::string_view kUnknownLinkText = "Неизвестная связь в документе";

// The links that are not cancelled, in storage order.
Result<std::vector<TaskLink>> list_task_links(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(
      db::Statement rows,
      relabel(connection.prepare("SELECT fragment_id,entry_id,task_id,active FROM task_links WHERE cancelled=0"),
                  kTaskLinkStorageText));
  std::vector<TaskLink> links;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(std::optional<TaskLink> next, task_links::read_task_link_rows(rows));
    if (!next) return links;
    links.push_back(std::move(*next));
  }
}

Result<bool> task_exists(db::Connection& connection, const std::string& id) {
  ODL_ASSIGN_OR_RETURN(
      db::Statement row,
      relabel(connection.cached("SELECT EXISTS(SELECT 1 FROM planner_tasks WHERE id=?)"), kTaskLinkStorageText));
  ODL_TRY(relabel(row.bind_text(1, id), kTaskLinkStorageText));
  ODL_ASSIGN_OR_RETURN(const bool found, relabel(row.step(), kTaskLinkStorageText));
  if (!found) return failure(kTaskLinkStorageText);
  ODL_ASSIGN_OR_RETURN(const std::int64_t exists, relabel(row.column_int64(0), kTaskLinkStorageText));
  return exists != 0;
}

Status check_link(db::OpenVault& vault, const TaskLink& link) {
  ODL_TRY(files::validate_id(link.fragment_id));
  ODL_ASSIGN_OR_RETURN(const journal::Entry entry, journal::get_entry(vault, link.entry_id));
  ODL_ASSIGN_OR_RETURN(const bool has_task, task_exists(vault.connection, link.task_id));
  if (!has_task) return failure(kLinksText);
  ODL_ASSIGN_OR_RETURN(const task_links::FragmentIds fragments, task_links::collect_fragment_ids(entry.document));
  if (link.active != fragments.contains(link.fragment_id)) return failure(kLinksText);
  return ok_status();
}

// Every fragment in every entry's document needs an active link of that
// entry. A fragment id is the key of its link, so the links are looked up by
// it rather than searched one by one.
Status check_entry_fragments(db::Connection& connection, const std::vector<TaskLink>& links) {
  std::unordered_map<std::string_view, const TaskLink*> by_fragment;
  by_fragment.reserve(links.size());
  for (const TaskLink& link : links) by_fragment.emplace(link.fragment_id, &link);
  ODL_ASSIGN_OR_RETURN(db::Statement rows,
                       relabel(connection.prepare("SELECT id,document FROM entries"), kTaskLinkStorageText));
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const bool more, relabel(rows.step(), kTaskLinkStorageText));
    if (!more) return ok_status();
    ODL_ASSIGN_OR_RETURN(const std::string id, relabel(rows.column_text(0), kTaskLinkStorageText));
    ODL_ASSIGN_OR_RETURN(const std::string text, relabel(rows.column_text(1), kTaskLinkStorageText));
    Result<json::Value> document = parse_stored_json(text);
    if (!document.ok()) return failure(kDamagedDocumentText);
    ODL_ASSIGN_OR_RETURN(const task_links::FragmentIds fragments, task_links::collect_fragment_ids(*document));
    for (const std::string& fragment : fragments) {
      const auto found = by_fragment.find(fragment);
      if (found == by_fragment.end() || found->second->entry_id != id || !found->second->active) {
        return failure(kUnknownLinkText);
      }
    }
  }
}

}  // namespace

Status check_task_links(db::OpenVault& vault) {
  ODL_ASSIGN_OR_RETURN(const std::vector<TaskLink> links, list_task_links(vault.connection));
  for (const TaskLink& link : links) ODL_TRY(check_link(vault, link));
  return check_entry_fragments(vault.connection, links);
}

}  // namespace odl::consistency
