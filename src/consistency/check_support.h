// Small pieces the checks share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"
#include "json/value.h"

namespace odl::consistency {

inline Failure failure(std::string_view text) { return fail(text); }

// Runs `sql`, a query of one row and one integer column that counts defects
// (or answers whether there is one): `defect_text` when the integer is not
// 0; any failure to read it, no row included, gives `storage_text`.
Status expect_none(db::Connection& connection, std::string_view sql, std::string_view storage_text,
                   std::string_view defect_text);

// `text` as JSON the way a reader that maps keys to values sees it: the last
// of repeated keys counts. None when it is not JSON.
Result<json::Value> parse_stored_json(std::string_view text);

// The member `key` of `value` when `value` is an object that has it.
const json::Value* member(const json::Value& value, std::string_view key);

// Whether `value` is an object whose member `key` is a string.
const std::string* string_member(const json::Value& value, std::string_view key);

// A non-null assignee snapshot inside history: an object with a string
// "id" (else `malformed_text`) naming an assignee that exists, archived ones
// included (check_assignee_usable's texts), and a string "name" (else
// `nameless_text`) that normalises (normalize_assignee_name's texts).
Status check_assignee_snapshot(db::Connection& connection, const json::Value& snapshot,
                               std::string_view malformed_text, std::string_view nameless_text);

}  // namespace odl::consistency
