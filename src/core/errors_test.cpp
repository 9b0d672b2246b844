/*
 * Pins down the fixed failure texts and the ways a result comes to carry one. Raw outcomes go
 * through the input/output mappings, existing results through relabel, and wrong-key failures come
 * straight from their constructors. Successes are sent down the first two paths as well, to show
 * that their values survive.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace odl {
namespace {

// The expected literals repeat the constants on purpose, so that changing a text in the header
// alone fails here.
TEST(ErrorTexts, AreDeliveredByteForByte) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {kIoText, "Не удалось прочитать или записать файл. Проверьте свободное место и доступ."},
      {kStorageText, "Не удалось выполнить операцию с хранилищем"},
      {kWrongKeyText, "Неверный пароль или ключ. Возможно, хранилище повреждено."},
      {kAttachmentSaveText, "Не удалось сохранить вложение"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
  EXPECT_EQ(io_error().text, kIoText);
  EXPECT_EQ(storage_error().text, kStorageText);
}

TEST(IoMappings, FoldEveryKindOfFailureIntoTheOneText) {
  const std::errc kinds[] = {std::errc::no_space_on_device, std::errc::no_such_file_or_directory,
                             std::errc::permission_denied, std::errc::device_or_resource_busy};
  for (std::errc kind : kinds) {
    const std::error_code ec = std::make_error_code(kind);
    // The bare code converts implicitly to RawResult<void>; the template mappings below cannot
    // deduce T from a code, so they get an explicit RawResult<int>.
    Status unit = map_io_unit_error(ec);
    // Stops here on an unexpected success, before the error text is read.
    ASSERT_FALSE(unit.ok());
    EXPECT_EQ(unit.error(), kIoText);
    EXPECT_EQ(map_io_value_error(RawResult<int>(ec)).error(), kIoText);
    EXPECT_EQ(map_temp_file_error(RawResult<int>(ec)).error(), kIoText);
    EXPECT_EQ(map_temp_dir_error(RawResult<int>(ec)).error(), kIoText);
    EXPECT_EQ(map_metadata_error(RawResult<int>(ec)).error(), kIoText);
  }
}

TEST(IoMappings, PassValuesThroughUnchanged) {
  // For RawResult<void> a clear code means success, whereas RawResult<T> built from a code alone
  // is a failure even when the code is zero.
  EXPECT_TRUE(map_io_unit_error(std::error_code()).ok());
  EXPECT_TRUE(map_io_unit_error(RawResult<void>()).ok());

  // A unique_ptr cannot be copied, so this compiles only while the mapping moves the value all the
  // way through.
  Result<std::unique_ptr<int>> owned = map_temp_file_error(RawResult(std::make_unique<int>(7)));
  ASSERT_TRUE(owned.ok());
  // The first `*` reaches the pointer held by the result, the second the int.
  EXPECT_EQ(**owned, 7);

  // The std::filesystem style: a value with a clear code passes, with a set
  // code it does not, whatever the value.
  EXPECT_EQ(*map_io_value_error(RawResult<long>(42, std::error_code())), 42);
  EXPECT_FALSE(map_io_value_error(
                   RawResult<long>(42, std::make_error_code(std::errc::io_error)))
                   .ok());
}

TEST(Relabel, ReplacesOnlyTheFailureText) {
  Result<int> failed = relabel(Result<int>(fail("no such table: x")), kStorageText);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), kStorageText);
  EXPECT_EQ(relabel(Status(fail("disk I/O error")), kStorageText).error(), kStorageText);

  // A success keeps its move-only value; the label passed in goes unused.
  Result<std::unique_ptr<int>> owned = relabel(Result(std::make_unique<int>(3)), kStorageText);
  ASSERT_TRUE(owned.ok());
  EXPECT_EQ(**owned, 3);
  EXPECT_TRUE(relabel(ok_status(), kStorageText).ok());
}

TEST(WrongKey, ConstructorsCarryTheText) {
  EXPECT_EQ(wrong_key_open_error().text, kWrongKeyText);
  EXPECT_EQ(wrong_key_text(), kWrongKeyText);
  // Without a template argument T is void, giving a failure with no value type.
  EXPECT_EQ(wrong_key_result().error(), kWrongKeyText);
  EXPECT_EQ(wrong_key_result<int>().error(), kWrongKeyText);
}

}  // namespace
}  // namespace odl
