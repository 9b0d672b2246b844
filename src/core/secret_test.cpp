/*
 * Checks that SecretBytes keeps its content while growing and zeroes the bytes it gives up, and
 * that SecretString::take leaves only zeros behind in its source.
 */
#include "core/secret.h"

#include <gtest/gtest.h>

#include <cstring>

namespace odl {
namespace {

TEST(SecretBytes, GrowsAndKeepsContent) {
  SecretBytes b;
  for (int i = 0; i < 100; ++i) {
    auto c = static_cast<char>('a' + i % 26);
    b.append(&c, 1);
  }
  ASSERT_EQ(b.size(), 100u);
  EXPECT_EQ(b.data()[0], 'a');
  EXPECT_EQ(b.data()[99], 'a' + 99 % 26);
  // Shrinking and growing again brings back index 4, which held 'e'; it must now read as zero.
  b.resize(3);
  EXPECT_EQ(b.size(), 3u);
  b.resize(5);
  EXPECT_EQ(b.data()[4], 0);
}

TEST(SecretString, TakeWipesTheSourceString) {
  std::string source = "a secret longer than the small-string buffer";
  const char* storage = source.data();
  const std::size_t capacity = source.capacity();
  SecretString secret = SecretString::take(source);
  EXPECT_EQ(secret.view(), "a secret longer than the small-string buffer");
  EXPECT_TRUE(source.empty());
  // The string keeps its buffer after clear(); every byte of it is zero.
  ASSERT_EQ(source.data(), storage);
  for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(storage[i], 0) << i;
}

}  // namespace
}  // namespace odl
