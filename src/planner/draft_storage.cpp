#include "planner/draft_storage.h"

#include "core/errors.h"
#include "db/open_vault.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "json/json.h"
#include "planner/draft_validation.h"

namespace odl::planner {

std::string write_draft_json(const Draft& draft) {
  // serialize_draft lists the keys in the record's order, which is the
  // stored order; only the description's own objects are sorted.
  json::Value object = serialize_draft(draft);
  if (json::Value* document = object.find("document")) json::sort_keys(*document);
  return json::write(object);
}

Status save_planner_draft(db::Connection& connection, const std::optional<std::string>& text) {
  ODL_TRY(db::run(connection, storage_error().text, "UPDATE planner_meta SET draft=? WHERE id=1", text));
  return ok_status();
}

Status save_planner_draft_transaction(db::OpenVault& vault, const std::optional<Draft>& draft) {
  using db::kPlannerStorageText;
  ODL_ASSIGN_OR_RETURN(db::Transaction transaction,
                       relabel(db::Transaction::begin(vault.connection), kPlannerStorageText));
  std::optional<std::string> text;
  if (draft) {
    ODL_TRY(validate_task_draft(vault, *draft, false));
    text = write_draft_json(*draft);
  }
  ODL_TRY(relabel(save_planner_draft(vault.connection, text), kPlannerStorageText));
  // A failed commit leaves the transaction to its destructor, which rolls it back.
  return relabel(transaction.commit(), kPlannerStorageText);
}

}  // namespace odl::planner
