// For tests of backup archives: running unzip and zipinfo on an archive, and
// a raw ZIP writer that can write what libzip never would (wrong sizes,
// wrong checksums, repeated names, symbolic links), to build hostile
// archives byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "files/test_folder.h"
#include "vault/zip_input.h"

namespace odl::vault::testing {

// An entry's name and data as read back.
struct RawEntryData {
  std::string name;
  std::string data;
};

struct ToolRun {
  int status = -1;  // the exit status
  std::string output;
};

// Runs `command` (a shell command line) and collects its standard output
// and error.
inline ToolRun run_tool(const std::string& command) {
  ToolRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char chunk[4096];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, count);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The entries of an archive in central-directory order, with their data
// (empty when the data cannot be read).
inline std::vector<RawEntryData> entries_of(const std::filesystem::path& archive) {
  std::vector<RawEntryData> found;
  std::variant<ZipInput, ZipInput::OpenFailure> opened = ZipInput::open(archive);
  auto* input = std::get_if<ZipInput>(&opened);
  if (input == nullptr) return found;
  for (std::uint64_t i = 0; i < input->entry_count(); ++i) {
    std::string data;
    std::optional<ZipEntryReader> reader = input->open_entry(i);
    char chunk[65536];
    while (reader) {
      RawResult<std::size_t> count = reader->read(chunk, sizeof chunk);
      if (!count.ok() || count.value() == 0) break;
      data.append(chunk, count.value());
    }
    found.push_back({std::string(input->name(i).value_or("?")), data});
  }
  return found;
}

inline std::vector<std::string> names_of(const std::vector<RawEntryData>& entries) {
  std::vector<std::string> names;
  for (const RawEntryData& entry : entries) names.push_back(entry.name);
  return names;
}

inline std::string quoted_path(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// One entry of a raw archive. The sizes and the checksum written default to
// the true ones of `data`; each may be set apart.
struct RawEntry {
  std::string name;
  std::string data;
  std::optional<std::uint32_t> declared_size;  // uncompressed size in both headers
  std::optional<std::uint32_t> stored_size;    // compressed size in both headers
  std::optional<std::uint32_t> crc;
  std::uint16_t method = 0;                    // 0 stored; 8 deflated (`data` is compressed here)
  std::uint16_t made_by = 0x031E;              // upper byte 3: Unix
  std::uint32_t external = 0100644u << 16;     // a regular file
  std::optional<std::uint32_t> local_header_offset;  // in the central directory
};

inline RawEntry raw_entry(std::string name, std::string data) {
  RawEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  return entry;
}

namespace raw_zip {

inline void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

inline std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// `data` deflated without a zlib header, as ZIP method 8 stores it.
inline std::string deflate_raw(const std::string& data) {
  z_stream stream{};
  ::deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(::deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  ::deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  ::deflateEnd(&stream);
  return out;
}

}  // namespace raw_zip

// A whole archive of `entries` (no ZIP64: small archives only).
inline std::string raw_archive(const std::vector<RawEntry>& entries, const std::string& comment = "") {
  using raw_zip::put16;
  using raw_zip::put32;
  std::string out;
  std::string central;
  for (const RawEntry& entry : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::string payload = entry.method == 8 ? raw_zip::deflate_raw(entry.data) : entry.data;
    const std::uint32_t crc = entry.crc.value_or(raw_zip::crc_of(entry.data));
    const std::uint32_t size = entry.declared_size.value_or(static_cast<std::uint32_t>(entry.data.size()));
    const std::uint32_t stored = entry.stored_size.value_or(static_cast<std::uint32_t>(payload.size()));
    auto common = [&](std::string& header) {
      put16(header, 20);            // version needed
      put16(header, 0);             // flags
      put16(header, entry.method);
      put16(header, 0x0000);        // time
      put16(header, 0x0021);        // date
      put32(header, crc);
      put32(header, stored);
      put32(header, size);
      put16(header, static_cast<std::uint32_t>(entry.name.size()));
      put16(header, 0);             // extra field length
    };
    put32(out, 0x04034b50u);
    common(out);
    out += entry.name;
    out += payload;

    put32(central, 0x02014b50u);
    put16(central, entry.made_by);
    common(central);
    put16(central, 0);  // comment length
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, entry.external);
    put32(central, entry.local_header_offset.value_or(offset));
    central += entry.name;
  }
  const std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50u);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, static_cast<std::uint32_t>(comment.size()));
  out += comment;
  return out;
}

}  // namespace odl::vault::testing
