/*
 * Checks that task links and the fragments marked in entry documents agree in both directions.
 * check_task_links loads the links once and follows each to its entry and task, then goes the
 * other way, from the fragments back to a link. Both passes are needed: the first cannot see a
 * fragment that has no link at all, and the second cannot see a link whose fragment is gone.
 */
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "consistency/check_support.h"
#include "consistency/checks.h"
#include "db/rows.h"
#include "files/id.h"
#include "journal/entries.h"
#include "planner/linked_tasks.h"
#include "planner/task_rows.h"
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

Status check_link(db::OpenVault& vault, const TaskLink& link) {
  ODL_TRY(files::validate_id(link.fragment_id));
  ODL_ASSIGN_OR_RETURN(const journal::Entry entry, journal::get_entry(vault, link.entry_id));
  ODL_ASSIGN_OR_RETURN(const bool has_task,
                       relabel(planner::task_exists(vault.connection, link.task_id), kTaskLinkStorageText));
  if (!has_task) return failure(kLinksText);
  ODL_ASSIGN_OR_RETURN(const task_links::FragmentIds fragments, task_links::collect_fragment_ids(entry.document));
  // The flag must match the document both ways: an active link whose fragment is missing fails,
  // and so does an inactive link whose fragment is still marked.
  if (link.active != fragments.contains(link.fragment_id)) return failure(kLinksText);
  return ok_status();
}

using ByFragment = std::unordered_map<std::string_view, const TaskLink*>;

// Each fragment of the entry `id` needs an active link of that entry.
Status check_fragments_of(const ByFragment& by_fragment, std::string_view id,
                          const task_links::FragmentIds& fragments) {
  for (const std::string& fragment : fragments) {
    const auto found = by_fragment.find(fragment);
    // Three failures share one text: no link, a link that belongs to another entry, and a link
    // that is not active.
    if (found == by_fragment.end() || found->second->entry_id != id || !found->second->active) {
      return failure(kUnknownLinkText);
    }
  }
  return ok_status();
}

// Every fragment in every entry's document needs an active link of that
// entry. A fragment id is the key of its link, so the links are looked up by
// it rather than searched one by one.
Status check_entry_fragments(db::Connection& connection, const std::vector<TaskLink>& links,
                             const EntryFragments* known) {
  // The keys are views of strings in `links` and the values point at its elements, so `links` must
  // stay unchanged and outlive this map.
  ByFragment by_fragment;
  by_fragment.reserve(links.size());
  for (const TaskLink& link : links) by_fragment.emplace(link.fragment_id, &link);
  // The caller's map replaces the stored documents, which are then not read here, so it has to
  // cover every entry; an entry left out of it goes unchecked.
  if (known != nullptr) {
    for (const auto& [id, fragments] : *known) ODL_TRY(check_fragments_of(by_fragment, id, fragments));
    return ok_status();
  }
  ODL_ASSIGN_OR_RETURN(db::Statement rows,
                       relabel(connection.prepare("SELECT id,document FROM entries"), kTaskLinkStorageText));
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const auto row, (db::next_row<std::string, std::string>(rows, kTaskLinkStorageText)));
    if (!row) return ok_status();
    const auto& [id, text] = *row;
    Result<json::Value> document = parse_stored_json(text);
    if (!document.ok()) return failure(kDamagedDocumentText);
    ODL_ASSIGN_OR_RETURN(const task_links::FragmentIds fragments, task_links::collect_fragment_ids(*document));
    ODL_TRY(check_fragments_of(by_fragment, id, fragments));
  }
}

}  // namespace

Status check_task_links(db::OpenVault& vault, const EntryFragments* known) {
  ODL_ASSIGN_OR_RETURN(const std::vector<TaskLink> links, planner::list_task_links(vault));
  for (const TaskLink& link : links) ODL_TRY(check_link(vault, link));
  return check_entry_fragments(vault.connection, links, known);
}

}  // namespace odl::consistency
