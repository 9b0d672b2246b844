// Helpers shared by the tests of this folder: an open vault made at the
// quick password cost, entries and documents, a small PNG.
#pragma once

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/test_folder.h"
#include "json/json.h"
#include "protocol/save_entry.h"
#include "vault/test_support.h"

namespace odl::journal::testing {

using files::testing::TestFolder;
using vault::testing::text_of;

// A vault of its own in a scratch folder, open for the whole test.
class TestVault {
 public:
  TestVault() : created_(vault::testing::new_vault(folder_.path() / "vault")) {}
  db::OpenVault& operator*() { return created_.vault; }
  db::OpenVault* operator->() { return &created_.vault; }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TestFolder folder_;
  vault::CreatedVault created_;
};

inline json::Value parsed(std::string_view text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? std::move(value).value() : json::Value();
}

// A JSON string literal of `text`.
inline std::string quoted(std::string_view text) { return json::write(json::Value(text)); }

// {"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":TEXT}]}]};
// an empty text gives an empty paragraph.
inline std::string paragraph_doc(std::string_view text) {
  if (text.empty()) return R"({"type":"doc","content":[{"type":"paragraph"}]})";
  return R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":)" +
         quoted(text) + "}]}]}";
}

inline protocol::SaveEntry save_entry(std::string id, std::string_view document, std::int64_t revision = 0,
                                      std::string title = "", std::string date = "2024-03-05") {
  return protocol::SaveEntry{std::move(id), std::move(date), std::move(title), parsed(document), revision};
}

// A 2 × 2 grayscale PNG.
inline std::vector<std::uint8_t> small_png() {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{2, 2, 8, SPNG_COLOR_TYPE_GRAYSCALE, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  std::uint8_t pixels[4] = {0, 80, 160, 240};
  EXPECT_EQ(spng_encode_image(ctx, pixels, sizeof pixels, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t size = 0;
  int error = 0;
  auto* png = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
  std::vector<std::uint8_t> out(png, png + size);
  std::free(png);
  spng_ctx_free(ctx);
  return out;
}

}  // namespace odl::journal::testing
