#include "files/id.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace odl::files {
namespace {

TEST(ValidateId, AcceptsEveryTextFormOfAUuid) {
  const char* accepted[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e55044-10B1-426f-9247-Bb680e5fE0c8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "67E5504410B1426F9247BB680E5FE0C8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "urn:uuid:67E55044-10B1-426F-9247-BB680E5FE0C8",
      "00000000-0000-0000-0000-000000000000",  // any version
      "c232ab00-9414-11ec-b3c8-9f6bdeced846",  // version 1
      "017f22e2-79b0-7cc3-98c4-dc0c0c07398f",  // version 7
  };
  for (const char* text : accepted) {
    EXPECT_TRUE(validate_id(text).ok()) << text;
  }
}

TEST(ValidateId, RefusesEverythingElseWithItsText) {
  const char* refused[] = {
      "",
      "67e55044-10b1-426f-9247-bb680e5fe0c",    // 35 characters
      "67e55044-10b1-426f-9247-bb680e5fe0c8a",  // 37 characters
      "67e5504-410b1-426f-9247-bb680e5fe0c8",   // hyphen out of place
      "67e55044-10b1-426f-9247-bb68-0e5fe0c8",  // extra hyphen, 37
      "67e55044110b1-426f-9247-bb680e5fe0c8",   // hyphen missing, 36
      "67e55044-10b1-426f-9247-bb680e5fe0cg",   // not a hexadecimal digit
      "67e5504410b1426f9247bb680e5fe0cz",
      "67e5504410b1426f9247bb680e5fe0c",        // 31 digits
      "67e5504410b1426f9247bb680e5fe0c8a1b2c3d",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "(67e55044-10b1-426f-9247-bb680e5fe0c8)",
      "{67e5504410b1426f9247bb680e5fe0c8}",     // braces need the hyphenated form
      "urn:uuid:67e5504410b1426f9247bb680e5fe0c8",
      "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "urn:uuid:{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      " 67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67e55044-10b1-426f-9247-bb680e5fe0c8\n",
      "67e55044-10b1-426f-9247-bb680e5fe0\xd0\xb0",  // a Cyrillic letter, 36 bytes
      "+7e55044-10b1-426f-9247-bb680e5fe0c8",
  };
  for (const char* text : refused) {
    Status status = validate_id(text);
    ASSERT_FALSE(status.ok()) << text;
    EXPECT_EQ(status.error(), "Неверный идентификатор") << text;
  }
}

TEST(ValidateId, LooksAtTheWholeTextNotAtATerminator) {
  const std::string with_nul("67e55044-10b1-426f-9247-bb680e5fe0c8\0", 37);
  EXPECT_FALSE(validate_id(with_nul).ok());
}

TEST(NewUuid, IsAVersion4UuidInLowerCaseHyphenatedForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = new_uuid();
    ASSERT_EQ(id.size(), 36u);
    ASSERT_TRUE(validate_id(id).ok()) << id;
    for (char c : id) ASSERT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
}  // namespace odl::files
