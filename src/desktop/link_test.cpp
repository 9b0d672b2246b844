/*
 * Exercises check_link alone, then open_link against a FakeDesktop that records what it is handed.
 * The check_link tests run tables of inputs: accepted ones are compared with the serialised URL,
 * refused ones with the exact failure text, which tells a malformed address from a scheme that is
 * not allowed. The open_link tests look at the answer and at desktop.opened, to see whether the
 * link got that far.
 */
#include "desktop/link.h"

#include <gtest/gtest.h>

#include <string>

#include "desktop/fake_desktop.h"

namespace odl::desktop {
namespace {

const std::string kBad(kBadLinkText);
const std::string kScheme(kLinkSchemeText);

struct Case {
  std::string input;
  std::string expected;  // the serialised URL, or the failure text
  bool opens;
};

TEST(CheckLink, AcceptsWebAndMailLinksInTheirSerialisedForm) {
  // U+00A0, U+3000 and U+2028 are trimmed like plain spaces. Serialising lower-cases the scheme
  // and host, drops the default port 443, resolves "/a/../b" to "/b" and turns 0x7f.1 into
  // 127.0.0.1.
  const Case cases[] = {
      {" https://a.example ", "https://a.example/", true},
      {"\xC2\xA0\xE3\x80\x80https://a.example\xE2\x80\xA8\n", "https://a.example/", true},
      {"https://a.example\xC2\x85", "https://a.example/", true},  // NEL is white space
      {"HTTPS://EXAMPLE.COM:443/a/../b?q=1 2#x", "https://example.com/b?q=1%202#x", true},
      {"http://a.example:8080", "http://a.example:8080/", true},
      {"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/"
       "\xD0\xBF\xD1\x83\xD1\x82\xD1\x8C",
       "https://xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C", true},
      {"https://[::1]:8080/", "https://[::1]:8080/", true},
      {"http://0x7f.1/", "http://127.0.0.1/", true},
      {"mailto:someone@example.com", "mailto:someone@example.com", true},
      {"MAILTO:a@b?subject=Hi there", "mailto:a@b?subject=Hi%20there", true},
      {"mailto:/x", "mailto:/x", true},
  };
  for (const Case& c : cases) {
    const auto result = check_link(c.input);
    ASSERT_TRUE(result.ok()) << c.input << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.input;
  }
}

TEST(CheckLink, RefusesWhatIsNoUrlAsIncorrect) {
  // The NUL case passes its length, 18 characters plus the NUL, because a string built from the
  // bare literal would end before the NUL and be a good link.
  const std::string inputs[] = {
      "",
      "   ",
      "not a url",
      "example.com",
      "/relative/path",
      "https://a.example/\tb",   // tab inside
      "https://a.exa\nmple/",    // line break inside
      "https://a.example/\rx",
      std::string("https://a.example/\0", 19),
      "https://a.example/\x7F",
      "https://a.example/\xC2\x85x",  // NEL inside
      "https://a.example/\xC2\x9F",
      "http://",
      "https://a b/",
      "https://[::1/",
      "https://a.example:99999/",
      "https://a.example/\xFF",  // not UTF-8
  };
  for (const std::string& input : inputs) {
    const auto result = check_link(input);
    ASSERT_FALSE(result.ok()) << input;
    EXPECT_EQ(result.error(), kBad) << input;
  }
}

TEST(CheckLink, RefusesOtherSchemesAndEmptyMailto) {
  // These parse as URLs, so they fail with the scheme text: "localhost:3000" reads as the scheme
  // "localhost", and "mailto:?subject=x" has a query but an empty path.
  const char* inputs[] = {
      "javascript:alert(1)", "JavaScript:alert(1)", "file:", "file:///etc/passwd",
      "mailto:",             "mailto:?subject=x",   "mailto://host",
      "ftp://a.example/",    "ws://a.example/",     "data:text/html,<b>x</b>",
      "localhost:3000",      "about:blank",         "odl:x",
  };
  for (const char* input : inputs) {
    const auto result = check_link(input);
    ASSERT_FALSE(result.ok()) << input;
    EXPECT_EQ(result.error(), kScheme) << input;
  }
}

TEST(CheckLink, LimitsTheTrimmedLinkTo8192Bytes) {
  const std::string prefix = "https://a.example/";
  // The prefix has 18 bytes, so 8,174 letters fill the link to exactly the limit.
  const std::string longest = prefix + std::string(kMaxLinkBytes - prefix.size(), 'a');
  ASSERT_EQ(longest.size(), 8192u);
  EXPECT_TRUE(check_link(longest).ok());
  EXPECT_TRUE(check_link("  " + longest + "\xE3\x80\x80").ok());  // spaces do not count

  // One byte more, 8,193, is refused as an incorrect address.
  const auto too_long = check_link(longest + "a");
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), kBad);
}

TEST(OpenLink, HandsTheSerialisedUrlToTheDesktop) {
  testing::FakeDesktop desktop;
  const auto answer = open_link(desktop, "  HTTPS://A.Example/x/./y  ");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, json::Value(true));
  EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://a.example/x/y"});
}

TEST(OpenLink, RefusedLinksNeverReachTheDesktop) {
  testing::FakeDesktop desktop;
  // One link fails on its scheme and the other on its inner tab; neither may leave a trace in the
  // fake.
  EXPECT_EQ(open_link(desktop, "javascript:alert(1)").error(), kScheme);
  EXPECT_EQ(open_link(desktop, "https://a\tb/").error(), kBad);
  EXPECT_TRUE(desktop.opened.empty());
}

TEST(OpenLink, AnswersTheDesktopsFailureText) {
  for (const std::string_view text : {kLinkLaunchText, kLinkHandOverText}) {
    testing::FakeDesktop desktop;
    desktop.link_answer = fail(text);
    const auto answer = open_link(desktop, "https://a.example");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), text);
    // The one recorded call shows that the failure came from the desktop and not from check_link.
    EXPECT_EQ(desktop.opened.size(), 1u);
  }
}

}  // namespace
}  // namespace odl::desktop
