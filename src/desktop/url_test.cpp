#include "desktop/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace odl::desktop {
namespace {

struct Case {
  const char* input;
  const char* href;  // nullptr: the parser fails
};

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const std::optional<Url> url = parse_url(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.has_value()) << c.input << " parsed as " << url->href();
    } else if (!url) {
      ADD_FAILURE() << c.input << " failed to parse, expected " << c.href;
    } else {
      EXPECT_EQ(url->href(), c.href) << c.input;
    }
  }
}

TEST(ParseUrl, SchemesAndAuthoritySlashes) {
  expect_cases({
      {"http://example.com", "http://example.com/"},
      {"HTTP://EXAMPLE.COM/Path", "http://example.com/Path"},
      {"https://a.example", "https://a.example/"},
      {"http:example.com/", "http://example.com/"},
      {"http:/example.com/", "http://example.com/"},
      {"http:///example.com/", "http://example.com/"},
      {"https:////x", "https://x/"},
      {"http:\\\\www.google.com\\foo", "http://www.google.com/foo"},
      {"  http://example.com/  ", "http://example.com/"},
      {"\x01http://example.com/\x1f", "http://example.com/"},
      {"http://exa\tmple.com/a\nb\rc", "http://example.com/abc"},
      {"git+ssh://x/", "git+ssh://x/"},
      {"ws://x:80/", "ws://x/"},
      {"wss://x:443", "wss://x/"},
      {"ftp://x:21/", "ftp://x/"},
      // Without a base URL, anything that does not start with a scheme fails.
      {"", nullptr},
      {"not a url", nullptr},
      {"example.com", nullptr},
      {"/path", nullptr},
      {"//example.com/", nullptr},
      {"://x", nullptr},
      {"1http://x", nullptr},
      {"ht%74p://x", nullptr},
      {"http", nullptr},
      {"http:", nullptr},
      {"http:/", nullptr},
      {"http://", nullptr},
      {"https:", nullptr},
      {"http://?", nullptr},
      {"http://#", nullptr},
      {"http:?x", nullptr},
      {"http://\xff/", nullptr},  // not UTF-8
  });
}

TEST(ParseUrl, Credentials) {
  expect_cases({
      {"http://user:pass@foo:21/bar;par?b#c", "http://user:pass@foo:21/bar;par?b#c"},
      {"http://@www.example.com", "http://www.example.com/"},
      {"http://:@www.example.com", "http://www.example.com/"},
      {"http::@c:29", "http://c:29/"},
      {"http://a:b@c:29/d", "http://a:b@c:29/d"},
      {"http://&a:foo(b]c@d:2/", "http://&a:foo(b%5Dc@d:2/"},
      {"http://::@c@d:2", "http://:%3A%40c@d:2/"},
      {"http://foo.com:b@d/", "http://foo.com:b@d/"},
      {"http://a@b@c", "http://a%40b@c/"},
      {"http://us er:pa ss@x", "http://us%20er:pa%20ss@x/"},
      {"http://\xC3\xBCser@x", "http://%C3%BCser@x/"},
      {"http://a/b:c@d", "http://a/b:c@d"},
      {"http://@/www.example.com", nullptr},
      {"http://user@/x", nullptr},
      {"http://a:b@/x", nullptr},
      {"http://user@", nullptr},
  });
}

TEST(ParseUrl, Ports) {
  expect_cases({
      {"http://f:/c", "http://f/c"},
      {"http://f:0/c", "http://f:0/c"},
      {"http://f:00000000000000/c", "http://f:0/c"},
      {"http://f:00000000000000000000080/c", "http://f/c"},
      {"http://f:65535/c", "http://f:65535/c"},
      {"http://f:\n/c", "http://f/c"},
      {"https://x:443/", "https://x/"},
      {"http://x:443/", "http://x:443/"},
      {"https://x:80/", "https://x:80/"},
      {"http://x:80?q", "http://x/?q"},
      {"http://[1::]:80/", "http://[1::]/"},
      {"http://f:b/c", nullptr},
      {"http://f: /c", nullptr},
      {"http://f:999999/c", nullptr},
      {"http://f:65536/c", nullptr},
      {"http://f:-1/c", nullptr},
      {"http://:80/", nullptr},
      {"http://x:1:2/", nullptr},
  });
}

TEST(ParseUrl, DomainHosts) {
  expect_cases({
      {"http://ex%61mple.com/", "http://example.com/"},
      {"http://EXAMPLE.com./", "http://example.com./"},
      {"http://a..b/", "http://a..b/"},
      {"http://-x-.com/", "http://-x-.com/"},
      {"http://x_y.com/", "http://x_y.com/"},
      {"http://\xEF\xBC\xA7\xEF\xBD\x8F.com", "http://go.com/"},                   // fullwidth
      {"http://www.foo\xE3\x80\x82" "bar.com", "http://www.foo.bar.com/"},  // ideographic stop
      {"http://\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD", "http://xn--6qqa088eba/"},
      {"https://fa\xC3\x9F.ExAmPlE/", "https://xn--fa-hia.example/"},           // non-transitional
      {"http://GOO\xE2\x80\x8B\xE2\x81\xA0\xEF\xBB\xBFgoo.com", "http://googoo.com/"},  // ignored
      {"http://\xE2\x98\x95.com/", "http://xn--53h.com/"},                       // emoji
      {"http://xn--ls8h.la/", "http://xn--ls8h.la/"},
      {"http://XN--ZCA.com/", "http://xn--zca.com/"},
      {"http://ab--c.\xC3\xBC/", "http://ab--c.xn--tda/"},                      // no CheckHyphens
      {"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/",
       "https://xn--e1afmkfd.xn--p1ai/"},
      {"http://\xD7\x90\xD7\x91.com", "http://xn--4dbc.com/"},
      {"http://%ef%bc%a7%ef%bd%8f.com", "http://go.com/"},
      {"http://a b/", nullptr},
      {"http://a<b/", nullptr},
      {"http://a>b/", nullptr},
      {"http://a^b/", nullptr},
      {"http://a|b/", nullptr},
      {"http://a%20b/", nullptr},
      {"http://a%25b/", nullptr},
      {"http://a%00b/", nullptr},
      {"http://a%/", nullptr},
      {"http://example.com%2F", nullptr},
      {"http://a%7Fb/", nullptr},
      {"http://\xEF\xB7\x90zyx.com", nullptr},     // a noncharacter
      {"http://%ef%b7%90zyx.com", nullptr},
      {"http://\xEF\xBC\x85\xEF\xBC\x94\xEF\xBC\x91.com", nullptr},  // fullwidth %41
      {"http://%ef%bc%85%ef%bc%94%ef%bc%91.com", nullptr},
      {"http://a.b.c.xn--pokxncvks", nullptr},     // invalid Punycode
      {"http://a\xE2\x80\x8D" "b.com/", nullptr},  // a joiner out of context
      {"http://%C2%AD/", nullptr},                 // maps to nothing: empty host
      {"http://%ff/", nullptr},                    // not UTF-8 after decoding
  });
}

TEST(ParseUrl, Ipv4Hosts) {
  expect_cases({
      {"http://192.168.0.1", "http://192.168.0.1/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://0300.0250.0.01/", "http://192.168.0.1/"},
      {"http://%30%78%63%30%2e%30%32%35%30.01", "http://192.168.0.1/"},
      {"http://\xEF\xBC\x90\xEF\xBC\xB8\xEF\xBD\x83\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC"
       "\x92\xEF\xBC\x95\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC\x91",
       "http://192.168.0.1/"},
      {"http://4294967295", "http://255.255.255.255/"},
      {"http://0xffffffff/", "http://255.255.255.255/"},
      {"http://256", "http://0.0.1.0/"},
      {"http://1.2.65535", "http://1.2.255.255/"},
      {"http://0x.0x.0", "http://0.0.0.0/"},
      {"http://1.2.3.4.", "http://1.2.3.4/"},
      {"http://1.2.3.4..", "http://1.2.3.4../"},
      {"http://09.com", "http://09.com/"},
      {"http://0..0x300/", nullptr},
      {"http://4294967296", nullptr},
      {"http://0x100000000/", nullptr},
      {"http://1.2.3.4.5", nullptr},
      {"http://192.168.0.257", nullptr},
      {"http://1.2.3.256", nullptr},
      {"http://1.2.65536", nullptr},
      {"http://foo.09", nullptr},
      {"http://foo.0x", nullptr},
      {"http://1.2.3.09", nullptr},
      {"http://1.2..3", nullptr},
      {"http://99999999999999999999", nullptr},
  });
}

TEST(ParseUrl, Ipv6Hosts) {
  expect_cases({
      {"http://[::1]", "http://[::1]/"},
      {"http://[1:0::]", "http://[1::]/"},
      {"http://[ABCD::]", "http://[abcd::]/"},
      {"http://[1:2:3:4:5:6:7:8]", "http://[1:2:3:4:5:6:7:8]/"},
      {"http://[1:0:0:2:0:0:0:3]", "http://[1:0:0:2::3]/"},
      {"http://[1:0:0:0:2:0:0:3]", "http://[1::2:0:0:3]/"},
      {"http://[0:0:1:0:0:2:0:0]", "http://[::1:0:0:2:0:0]/"},
      {"http://[1:0:2:3:4:5:6:7]", "http://[1:0:2:3:4:5:6:7]/"},
      {"http://[0:0:0:0:0:0:0:0]", "http://[::]/"},
      {"http://[0:0:0:0:0:0:13.1.68.3]", "http://[::d01:4403]/"},
      {"http://[::127.0.0.1]", "http://[::7f00:1]/"},
      {"http://[::ffff:192.168.0.1]", "http://[::ffff:c0a8:1]/"},
      {"http://[1:2:3:4:5:6:1.2.3.4]", "http://[1:2:3:4:5:6:102:304]/"},
      {"http://[0001:02:3::]/", "http://[1:2:3::]/"},
      {"http://[::127.0.0.1.]", nullptr},
      {"http://[1::2::3]", nullptr},
      {"http://[::1.2.3.]", nullptr},
      {"http://[::1.2.3.4x]", nullptr},
      {"http://[::01.2.3.4]", nullptr},
      {"http://[::1.2.3.256]", nullptr},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]", nullptr},
      {"http://[0::0::0]", nullptr},
      {"http://[0:.0]", nullptr},
      {"http://[0:0:]", nullptr},
      {"http://[:1]", nullptr},
      {"http://[1]", nullptr},
      {"http://[12345::]", nullptr},
      {"http://[1:2:3:4:5:6:7]", nullptr},
      {"http://[1:2:3:4:5:6:7:8:9]", nullptr},
      {"http://[::%31]", nullptr},
      {"http://%5B::1]", nullptr},
      {"http://[www.google.com]/", nullptr},
      {"http://[", nullptr},
      {"http://[::1", nullptr},
      {"http://[]", nullptr},
  });
}

TEST(ParseUrl, PathsAndDotSegments) {
  expect_cases({
      {"http://example.com/foo/../bar", "http://example.com/bar"},
      {"http://example.com/foo/%2e%2", "http://example.com/foo/%2e%2"},
      {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", "http://example.com/%2e.bar"},
      {"http://example.com////../..", "http://example.com//"},
      {"http://example.com/foo/bar//..", "http://example.com/foo/bar/"},
      {"http://example.com/foo/.", "http://example.com/foo/"},
      {"http://example.com/foo/./", "http://example.com/foo/"},
      {"http://example.com/foo/bar/..", "http://example.com/foo/"},
      {"http://example.com/foo/..", "http://example.com/"},
      {"http://example.com/..", "http://example.com/"},
      {"http://example.com/%2e", "http://example.com/"},
      {"http://example.com/%2E%2e/a", "http://example.com/a"},
      {"http://example.com/a/.%2E/b", "http://example.com/b"},
      {"http://example.com/a/..?q", "http://example.com/?q"},
      {"http://example.com/a/.#f", "http://example.com/a/#f"},
      {"http://example.com\\\\foo\\\\bar", "http://example.com//foo//bar"},
      {"http://example.com/a\\..\\b", "http://example.com/b"},
      {"http://example.com/%20foo", "http://example.com/%20foo"},
      {"http://example.com/foo%", "http://example.com/foo%"},
      {"http://example.com/foo%2zbar", "http://example.com/foo%2zbar"},
      {"http://example.com/foo%41%7a", "http://example.com/foo%41%7a"},
      {"http://example.com/foo\t\xC2\x91%91", "http://example.com/foo%C2%91%91"},
      {"http://example.com/foo%00%51", "http://example.com/foo%00%51"},
      {"http://example.com/(%28:%3A%29)", "http://example.com/(%28:%3A%29)"},
      {"http://example.com/%3A%3a%3C%3c", "http://example.com/%3A%3a%3C%3c"},
      {"http://example.com/\xE4\xBD\xA0\xE5\xA5\xBD", "http://example.com/%E4%BD%A0%E5%A5%BD"},
      {"http://example.com/\xE2\x80\xA5/foo", "http://example.com/%E2%80%A5/foo"},
      {"http://example.com/\xEF\xBB\xBF/foo", "http://example.com/%EF%BB%BF/foo"},
      {"http://example.com/\"quoted\"", "http://example.com/%22quoted%22"},
      {"http://x/ a`{}^<>|[]", "http://x/%20a%60%7B%7D%5E%3C%3E|[]"},
      {"http://x/'\";=@:,$&+!*()~", "http://x/'%22;=@:,$&+!*()~"},
      {"http://x/\x7F", "http://x/%7F"},
  });
}

TEST(ParseUrl, QueriesAndFragments) {
  expect_cases({
      {"http://x?y", "http://x/?y"},
      {"http://x#y", "http://x/#y"},
      {"http://x/?", "http://x/?"},
      {"http://www.google.com/foo?bar=baz#", "http://www.google.com/foo?bar=baz#"},
      {"http://www.google.com/foo?bar=baz# \xC2\xBB",
       "http://www.google.com/foo?bar=baz#%20%C2%BB"},
      {"http://x/?q= \"<>'`{}|^", "http://x/?q=%20%22%3C%3E%27`{}|^"},
      {"http://x/?a#b?c#d", "http://x/?a#b?c#d"},
      {"http://x/a#b?c", "http://x/a#b?c"},
      {"http://x/?%zz%41\\", "http://x/?%zz%41\\"},
      {"http://x/?\xC3\xBC", "http://x/?%C3%BC"},
      {"http://x/#a \"<>`{}'#", "http://x/#a%20%22%3C%3E%60{}'#"},
      {"mailto:a?'\"", "mailto:a?'%22"},
  });
}

TEST(ParseUrl, OpaqueAndNonSpecialUrls) {
  expect_cases({
      {"mailto:user@example.com", "mailto:user@example.com"},
      {"MAILTO:User@Example.COM", "mailto:User@Example.COM"},
      {"mailto:a b", "mailto:a b"},
      {"mailto:a ?b", "mailto:a%20?b"},
      {"mailto:a #b", "mailto:a%20#b"},
      {"mailto:\xC3\xBC@x", "mailto:%C3%BC@x"},
      {"mailto:%", "mailto:%"},
      {"mailto:a\\b<>\"`", "mailto:a\\b<>\"`"},
      {"mailto:", "mailto:"},
      {"mailto:?subject=x", "mailto:?subject=x"},
      {"mailto://host/path", "mailto://host/path"},
      {"mailto://", "mailto://"},
      {"mailto:/.//p", "mailto:/.//p"},
      {"mailto:/a/../b", "mailto:/b"},
      {"mailto://\xC3\xB1/", "mailto://%C3%B1/"},
      {"mailto://EX%41mple/", "mailto://EX%41mple/"},
      {"mailto://[::1]/", "mailto://[::1]/"},
      {"mailto://x:25/", "mailto://x:25/"},
      {"mailto://u:p@x/", "mailto://u:p@x/"},
      {"sc:\\../", "sc:\\../"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"a:\t foo.com", "a: foo.com"},
      {"localhost:3000", "localhost:3000"},
      {"data:text/plain,hi", "data:text/plain,hi"},
      {"mailto://a b/", nullptr},
      {"mailto://a<b/", nullptr},
      {"mailto://:25/", nullptr},
      {"mailto://@/", nullptr},
      {"mailto://x:y/", nullptr},
      {"mailto://[::1/", nullptr},
  });
}

TEST(ParseUrl, FileUrls) {
  expect_cases({
      {"file:", "file:///"},
      {"file:///C:/x", "file:///C:/x"},
      {"file://localhost/etc", "file:///etc"},
      {"file://host/share", "file://host/share"},
      {"file:c:\\foo\\bar", "file:///c:/foo/bar"},
      {"file:/x/../../y", "file:///y"},
      {"file:///C:/../x", "file:///C:/x"},
      {"file:///C|/x", "file:///C:/x"},
      {"file://a b/", nullptr},
  });
}

TEST(ParseUrl, Components) {
  const auto url = parse_url("https://u%20:p@EXAMPLE.com:8443/a/./b/../c?q=1#top");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u%20");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_FALSE(url->has_opaque_path);
  EXPECT_EQ(url->path, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(url->pathname(), "/a/c");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "top");

  const auto mail = parse_url("mailto:someone@example.com?subject=Hi");
  ASSERT_TRUE(mail.has_value());
  EXPECT_TRUE(mail->has_opaque_path);
  EXPECT_FALSE(mail->host.has_value());
  EXPECT_EQ(mail->pathname(), "someone@example.com");
  EXPECT_EQ(mail->query, "subject=Hi");
}

}  // namespace
}  // namespace odl::desktop
