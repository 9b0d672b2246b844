/*
 * Exercises the value model through its public calls: normal form of integers, strict equality,
 * lookup, key sorting, duplicate collapsing, wiping, copying and assignment. Expectations often
 * rest on == or on the text from write, so a break in either shows up across several tests. The
 * deep-tree tests share chain, which nests 1,000,000 levels by hand; at that depth, recursion per
 * level would risk exhausting the call stack.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "json/json.h"

namespace odl::json {
namespace {

TEST(Value, IntegersTakeTheirNormalForm) {
  EXPECT_TRUE(Value(0).is_unsigned());
  EXPECT_TRUE(Value(static_cast<short>(5)).is_unsigned());
  EXPECT_TRUE(Value(-5).is_signed());
  EXPECT_TRUE(Value(std::numeric_limits<std::uint64_t>::max()).is_unsigned());
  EXPECT_EQ(Value(7), Value(7u));
  EXPECT_EQ(Value(7LL), Value(static_cast<unsigned char>(7)));
}

TEST(Value, EqualityIsTypeStrict) {
  EXPECT_NE(Value(1), Value::number(1.0));
  EXPECT_NE(Value(0), Value(false));
  EXPECT_NE(Value(0), Value(nullptr));
  EXPECT_NE(Value(""), Value(nullptr));
  EXPECT_NE(Value(Array{}), Value(Object{}));
  EXPECT_NE(Value(Array{1}), Value(Array{Value::number(1.0)}));
  EXPECT_EQ(Value::number(0.5), Value::number(0.5));
  EXPECT_EQ(Value("a"), Value(std::string("a")));
}

TEST(Value, ObjectsCompareRegardlessOfMemberOrder) {
  Value a(Object{{"x", 1}, {"y", Value(Array{1, 2})}, {"z", Value(Object{{"p", 1}, {"q", 2}})}});
  Value b(Object{{"z", Value(Object{{"q", 2}, {"p", 1}})}, {"x", 1}, {"y", Value(Array{1, 2})}});
  EXPECT_EQ(a, b);
  // Arrays keep their order.
  Value c(Object{{"x", 1}, {"y", Value(Array{2, 1})}, {"z", Value(Object{{"p", 1}, {"q", 2}})}});
  EXPECT_NE(a, c);
  // A difference deep inside is found.
  Value d = b;
  *d.find("z")->find("q") = Value(3);
  EXPECT_NE(a, d);
  EXPECT_EQ(a, b);
}

// Keys are stable-sorted before pairing, so a lines up as j:0, k:1, k:2; swapping the two k values
// changes the pairing and breaks equality.
TEST(Value, DuplicateMembersCompareInStoredOrder) {
  Value a(Object{{"k", 1}, {"j", 0}, {"k", 2}});
  EXPECT_EQ(a, Value(Object{{"j", 0}, {"k", 1}, {"k", 2}}));
  EXPECT_NE(a, Value(Object{{"k", 2}, {"j", 0}, {"k", 1}}));
  EXPECT_NE(a, Value(Object{{"k", 1}, {"j", 0}}));
  EXPECT_NE(a, Value(Object{{"k", 1}, {"j", 0}, {"l", 2}}));
}

TEST(Value, FindAndAdd) {
  Value v;
  v.add("a", 1);
  v.add("b", "two").as_string() += "!";
  v.add("a", 3);
  ASSERT_TRUE(v.is_object());
  // The second "a" is appended, not merged, and find stops at the first match, so the result is 1
  // and not 3.
  EXPECT_EQ(v.find("a")->as_unsigned(), 1u);
  EXPECT_EQ(v.find("b")->as_string(), "two!");
  EXPECT_EQ(v.find("c"), nullptr);
  EXPECT_EQ(Value(Array{}).find("a"), nullptr);
}

TEST(SortKeys, SortsEveryObjectByBytesAndKeepsDuplicateOrder) {
  auto parsed = parse(R"({"b":[{"y":1,"x":2}],"a":1,"B":2,"é":3,"a":0,"":{"d":1,"c":2}})");
  ASSERT_TRUE(parsed.ok());
  Value v = std::move(parsed).value();
  sort_keys(v);
  // Bytes order the keys as empty, B (0x42), a (0x61), b (0x62), é (first byte 0xC3); a:1 stays
  // ahead of a:0 because the sort is stable.
  EXPECT_EQ(write(v), R"({"":{"c":2,"d":1},"B":2,"a":1,"a":0,"b":[{"x":2,"y":1}],"é":3})");
}

// A chain of one-item arrays, built without the parser's depth limit.
Value chain(int depth) {
  Value v("leaf");
  for (int i = 0; i < depth; ++i) {
    // Even steps wrap in an array and odd ones in an object, so an even depth has an object
    // outermost and an array around the leaf.
    if (i % 2 == 0) {
      Array a;
      a.push_back(std::move(v));
      v = Value(std::move(a));
    } else {
      Object o;
      o.emplace_back("k", std::move(v));
      v = Value(std::move(o));
    }
  }
  return v;
}

TEST(WipeStrings, EmptiesEveryStringAndKeyAndLeavesTheRest) {
  Value v(Object{{"secret", "a password that is long enough"},
                 {"list", Value(Array{"x", 7, Value(Object{{"k", "v"}}), nullptr, true})}});
  wipe_strings(v);
  EXPECT_EQ(write(v), R"({"":"","":["",7,{"":""},null,true]})");

  // Far deeper than anything parsed, without recursion.
  Value deep = chain(1'000'000);
  wipe_strings(deep);
  const std::string text = write(deep);
  EXPECT_TRUE(text.starts_with(R"({"":[{"":[)"));
  EXPECT_NE(text.find(R"([""])"), std::string::npos);
  EXPECT_EQ(text.find_first_of("kl"), std::string::npos);
}

TEST(Value, VeryDeepTreesAreCopiedComparedWrittenAndDestroyed) {
  constexpr int kDepth = 1'000'000;
  Value deep = chain(kDepth);
  Value copy = deep;
  EXPECT_EQ(copy, deep);
  // Two levels fewer keeps the same alternation, so the comparison must descend 999,998 levels
  // before it meets the string leaf opposite an object.
  Value other = chain(kDepth - 2);
  EXPECT_NE(other, deep);
  const std::string text = write(deep);
  // The quoted leaf takes 6 bytes, each of the 500,000 arrays adds 2 for its brackets, and each of
  // the 500,000 objects adds 6 for its braces, quoted key and colon: 4,000,006 in all.
  EXPECT_EQ(text.size(), 6u + 1'000'000u / 2 * 2 + 1'000'000u / 2 * 6);
  EXPECT_TRUE(text.starts_with(R"({"k":[{"k":[)"));
  EXPECT_FALSE(parse(text).ok());
  sort_keys(copy);
  copy = Value();  // destroys the copy in place
  EXPECT_TRUE(copy.is_null());
}

TEST(Value, CopiesAreIndependent) {
  Value a(Object{{"list", Value(Array{1, Value(Object{{"s", "x"}})})}});
  Value b = a;
  b.find("list")->as_array()[1].find("s")->as_string() = "y";
  EXPECT_EQ(a.find("list")->as_array()[1].find("s")->as_string(), "x");
  EXPECT_NE(a, b);
  b = a;
  EXPECT_EQ(a, b);
}

TEST(Value, AssigningFromOwnPartIsSafe) {
  Value v(Object{{"a", Value(Array{Value(Object{{"b", "deep"}}), 2})}});
  // Assignment builds its copy before the old tree is released, so the source may live inside the
  // target.
  v = v.find("a")->as_array()[0];  // copy from inside
  EXPECT_EQ(v, Value(Object{{"b", "deep"}}));
  Value w(Array{Value(Array{Value(Object{{"c", 1}})})});
  w = std::move(w.as_array()[0].as_array()[0]);  // move from inside
  EXPECT_EQ(w, Value(Object{{"c", 1}}));
  Value x(Array{1, 2});
  const Value& same = x;
  x = same;
  EXPECT_EQ(x, Value(Array{1, 2}));
}

TEST(CollapseDuplicateKeys, KeepsTheLastValueAtTheFirstPlaceInEveryObject) {
  Result<Value> value = parse(R"([{"b":1,"a":{"x":1,"x":2},"b":3},{"c":[{"d":0,"d":null}]}])");
  ASSERT_TRUE(value.ok());
  collapse_duplicate_keys(*value);
  // The first b keeps its place but takes the later 3; the x and d pairs show that nested objects
  // are collapsed too, even inside an array.
  EXPECT_EQ(write(*value), R"([{"b":3,"a":{"x":2}},{"c":[{"d":null}]}])");
}

}  // namespace
}  // namespace odl::json
