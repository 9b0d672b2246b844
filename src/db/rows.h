// Binding and reading in one line each: a statement from the connection's
// cache with its values bound by type, run to its end or read row by row,
// each row read as a tuple of typed columns; and the failure text of the
// statement given once, for every step of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "core/secret.h"
#include "db/connection.h"

namespace odl::db {

namespace detail {

template <class>
inline constexpr bool kUnsupported = false;

template <class T>
Status bind_value(Statement& statement, int index, const T& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return statement.bind_int64(index, value ? 1 : 0);
  } else if constexpr (std::is_integral_v<U>) {
    return statement.bind_int64(index, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_same_v<U, std::nullopt_t> || std::is_same_v<U, std::nullptr_t>) {
    return statement.bind_null(index);
  } else if constexpr (std::is_same_v<U, std::optional<std::string>>) {
    return statement.bind_optional_text(index, value);
  } else if constexpr (std::is_same_v<U, std::optional<std::int64_t>>) {
    return value ? statement.bind_int64(index, *value) : statement.bind_null(index);
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    return statement.bind_text(index, std::string_view(value));
  } else if constexpr (std::is_convertible_v<const U&, std::span<const std::uint8_t>>) {
    return statement.bind_blob(index, std::span<const std::uint8_t>(value));
  } else {
    static_assert(kUnsupported<U>, "no binding for this type");
  }
}

template <class T>
Result<T> column_value(const Statement& row, int column) {
  if constexpr (std::is_same_v<T, bool>) {
    ODL_ASSIGN_OR_RETURN(const std::int64_t value, row.column_int64(column));
    return value != 0;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return row.column_int64(column);
  } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
    return row.column_optional_int64(column);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return row.column_text(column);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return row.column_optional_text(column);
  } else if constexpr (std::is_same_v<T, SecretString>) {
    return row.column_secret_text(column);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return row.column_blob(column);
  } else {
    static_assert(kUnsupported<T>, "no column reader for this type");
  }
}

template <class... Columns, std::size_t... I>
Result<std::tuple<Columns...>> read_columns(const Statement& row, std::index_sequence<I...>) {
  std::tuple<Columns...> values;
  Status status = ok_status();
  // Stops at the first column that fails.
  ((status.ok() ? [&] {
     Result<Columns> value = column_value<Columns>(row, static_cast<int>(I));
     if (value.ok()) {
       std::get<I>(values) = std::move(value).value();
     } else {
       status = fail(value.error());
     }
   }()
               : void()),
   ...);
  if (!status.ok()) return fail(status.error());
  return values;
}

}  // namespace detail

// Binds `values` to ?1, ?2, … by their types: integers (bool as 1 or 0),
// texts, optional texts and integers (none as NULL), std::nullopt, byte
// spans. The statement must declare exactly that many parameters; the
// database layer's error passes unchanged, and a count that differs is the
// storage text.
template <class... Values>
Status bind_values(Statement& statement, const Values&... values) {
  if (statement.parameter_count() != static_cast<int>(sizeof...(Values))) return storage_error();
  Status status = ok_status();
  int index = 0;
  ((status = status.ok() ? detail::bind_value(statement, ++index, values) : status), ...);
  return status;
}

// Binds the texts of `values` to ?1, ?2, …, a list whose length is known
// only when it runs; the count must agree as for bind_values.
inline Status bind_texts(Statement& statement, std::span<const std::string> values) {
  if (statement.parameter_count() != static_cast<int>(values.size())) return storage_error();
  for (std::size_t i = 0; i < values.size(); ++i) {
    ODL_TRY(statement.bind_text(static_cast<int>(i) + 1, values[i]));
  }
  return ok_status();
}

// The statement for `sql` from the connection's cache with `values` bound
// (bind_values). Any failure: `text`.
template <class... Values>
Result<Statement> bound(Connection& connection, std::string_view text, std::string_view sql,
                        const Values&... values) {
  ODL_ASSIGN_OR_RETURN(Statement statement, relabel(connection.cached(sql), text));
  ODL_TRY(relabel(bind_values(statement, values...), text));
  return statement;
}

// bound(), run to its end: the number of rows the statement changed. Any
// failure: `text`.
template <class... Values>
Result<std::int64_t> run(Connection& connection, std::string_view text, std::string_view sql,
                         const Values&... values) {
  ODL_ASSIGN_OR_RETURN(Statement statement, bound(connection, text, sql, values...));
  return relabel(statement.execute(), text);
}

// The columns 0, 1, … of the current row as `Columns`: std::int64_t, bool
// (an integer, 0 false), std::string, SecretString, byte vectors, and the
// optional integer and text (NULL as none). A column of another stored type
// fails with the database layer's error (see Statement's getters).
template <class... Columns>
Result<std::tuple<Columns...>> read_row(const Statement& row) {
  return detail::read_columns<Columns...>(row, std::index_sequence_for<Columns...>{});
}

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

// The next row of `rows` as `Columns` (read_row), none after the last row.
// A failed step or read gives `text`.
template <class... Columns>
Result<std::optional<std::tuple<Columns...>>> next_row(Statement& rows, std::string_view text) {
  return read_next_row(rows, text, [](const Statement& row) { return read_row<Columns...>(row); });
}

// Every row of `rows` as `Columns`, in order. Any failure: `text`.
template <class... Columns>
Result<std::vector<std::tuple<Columns...>>> all_rows(Statement& rows, std::string_view text) {
  std::vector<std::tuple<Columns...>> out;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(std::optional<std::tuple<Columns...>> row, next_row<Columns...>(rows, text));
    if (!row) return out;
    out.push_back(std::move(*row));
  }
}

// The one row `rows` must have, as `Columns`; no row is `text` too.
template <class... Columns>
Result<std::tuple<Columns...>> single_row(Statement& rows, std::string_view text) {
  ODL_ASSIGN_OR_RETURN(std::optional<std::tuple<Columns...>> row, next_row<Columns...>(rows, text));
  if (!row) return fail(text);
  return std::move(*row);
}

// The one row a statement that changes rows answers (RETURNING), as
// `Columns`, and the statement run to its end, where the change is made: no
// row, or a second one, is `text` too.
template <class... Columns>
Result<std::tuple<Columns...>> only_row(Statement& rows, std::string_view text) {
  ODL_ASSIGN_OR_RETURN(std::tuple<Columns...> row, single_row<Columns...>(rows, text));
  ODL_ASSIGN_OR_RETURN(const bool more, relabel(rows.step(), text));
  if (more) return fail(text);
  return row;
}

// An integer column read as a flag: 0 is false, any other integer true.
inline Result<bool> column_flag(const Statement& row, int column) { return detail::column_value<bool>(row, column); }

}  // namespace odl::db
