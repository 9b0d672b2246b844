// What a restore demands of a staged database beyond SQLite's own integrity
// check: exactly the schema this version makes, and the diary's full-text
// index whole. A database carrying a trigger, view, index or column of its
// own could harm the journal long after the restore, on an ordinary save.
#pragma once

#include "core/result.h"
#include "db/connection.h"

namespace odl::backup {

// Compares the schema of `staged` (opened, keyed and upgraded) with the one
// build_new_schema makes: the same tables, indexes, triggers and views by
// name, type and table, nothing more; each table with the same columns
// (name, type, not-null, default, key and hidden flag, as PRAGMA table_xinfo
// reads them, in any order, since an upgrade appends the columns it adds)
// and the same foreign keys with their actions (PRAGMA foreign_key_list);
// every virtual table, index, trigger and view with the same SQL text.
// Texts: "База в резервной копии повреждена" for any difference; the storage
// text when a statement fails.
Status check_restored_schema(db::Connection& staged);

// The diary's full-text rows are exactly one per entry, each carrying its
// entry's id. Texts: "База в резервной копии повреждена"; the storage text.
Status check_entry_search_rows(db::Connection& staged);

}  // namespace odl::backup
