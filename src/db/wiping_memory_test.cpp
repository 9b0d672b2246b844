#include "db/wiping_memory.h"

#include <sqlcipher/sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/connection.h"
#include "files/test_folder.h"

namespace odl::db {
namespace {

// The allocator is installed by the first connection, before the library
// starts; afterwards every allocation of the library goes through it.
class WipingMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files::testing::TestFolder folder;
    Result<Connection> db = Connection::open(folder.path() / "any.db", OpenMode::create);
    ASSERT_TRUE(db.ok());
  }
};

TEST_F(WipingMemory, IsInstalledOnceAndStaysSo) {
  EXPECT_TRUE(install_wiping_memory());
  EXPECT_TRUE(install_wiping_memory());
  // The library has started with it: no other allocator can replace it now.
  EXPECT_NE(sqlite3_config(SQLITE_CONFIG_MALLOC, nullptr), SQLITE_OK);
}

TEST_F(WipingMemory, BlocksKeepTheirSizeAndContentsThroughReallocation) {
  for (const int size : {1, 7, 8, 100, 4096, 1 << 20}) {
    auto* block = static_cast<unsigned char*>(sqlite3_malloc(size));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(sqlite3_msize(block), static_cast<sqlite3_uint64>(size)) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
    for (int i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(i * 31);

    auto* grown = static_cast<unsigned char*>(sqlite3_realloc(block, size * 2 + 1));
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(sqlite3_msize(grown), static_cast<sqlite3_uint64>(size * 2 + 1));
    bool kept = true;
    for (int i = 0; i < size; ++i) kept = kept && grown[i] == static_cast<unsigned char>(i * 31);
    EXPECT_TRUE(kept) << size;

    const int half = size / 2 + 1;
    auto* shrunk = static_cast<unsigned char*>(sqlite3_realloc(grown, half));
    ASSERT_NE(shrunk, nullptr);
    for (int i = 0; i < half; ++i) kept = kept && shrunk[i] == static_cast<unsigned char>(i * 31);
    EXPECT_TRUE(kept) << size;
    sqlite3_free(shrunk);
  }
  sqlite3_free(nullptr);
  EXPECT_EQ(sqlite3_realloc(sqlite3_malloc(16), 0), nullptr);  // frees the block
}

}  // namespace
}  // namespace odl::db
