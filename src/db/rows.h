// Two small shapes of reading rows: the next row of a statement as a reader
// of one row makes it, and a flag column.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/result.h"
#include "db/connection.h"

namespace odl::db {

// Steps `rows` and answers the row as `read` (a function of the statement
// that answers a Result) makes it, none after the last row. A failed step or
// read gives `text`.
template <class Read>
auto read_next_row(Statement& rows, std::string_view text, Read&& read)
    -> Result<std::optional<std::remove_cvref_t<decltype(read(std::as_const(rows)).value())>>> {
  using Row = std::remove_cvref_t<decltype(read(std::as_const(rows)).value())>;
  ODL_ASSIGN_OR_RETURN(const bool row, relabel(rows.step(), text));
  if (!row) return std::optional<Row>();
  ODL_ASSIGN_OR_RETURN(Row value, relabel(read(std::as_const(rows)), text));
  return std::optional<Row>(std::move(value));
}

// An integer column read as a flag: 0 is false, any other integer true.
inline Result<bool> column_flag(const Statement& row, int column) {
  ODL_ASSIGN_OR_RETURN(const std::int64_t value, row.column_int64(column));
  return value != 0;
}

}  // namespace odl::db
