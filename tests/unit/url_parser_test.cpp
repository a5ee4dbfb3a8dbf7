// Parser behaviour that the public test data covers thinly: the record's fields, malformed UTF-8,
// host forms and the serializers.
#include <gtest/gtest.h>

#include <string>

#include "core/url/url.h"

namespace shell::url {
namespace {

std::string href_of(std::string_view input) {
  std::optional<Url> url = parse(input);
  return url ? url->href() : "(failure)";
}

TEST(UrlParse, FillsTheRecordFields) {
  std::optional<Url> url = parse("HTTPS://User:Pa%3Ass@Example.COM:8443/a/./b/../c?q=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "User");
  EXPECT_EQ(url->password, "Pa%3Ass");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/c");
  EXPECT_FALSE(url->has_opaque_path);
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "frag");
}

TEST(UrlParse, TellsAbsentPartsFromEmptyOnes) {
  std::optional<Url> url = parse("https://example.com:443?#");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port, std::nullopt);  // the scheme's default
  EXPECT_EQ(url->path, "/");
  EXPECT_EQ(url->query, "");
  EXPECT_EQ(url->fragment, "");

  url = parse("https://example.com");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->query, std::nullopt);
  EXPECT_EQ(url->fragment, std::nullopt);

  url = parse("mailto:someone@example.org");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, std::nullopt);
  EXPECT_TRUE(url->has_opaque_path);
  EXPECT_EQ(url->path, "someone@example.org");

  url = parse("file:///etc/hosts");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, "");  // an empty host, not a missing one
  EXPECT_EQ(url->href(), "file:///etc/hosts");
}

TEST(UrlParse, TreatsMalformedUtf8AsReplacementCharacters) {
  struct Case {
    std::string input;
    std::string href;
  };
  const Case cases[] = {
      {"https://example.com/\xFF", "https://example.com/%EF%BF%BD"},
      {"https://example.com/\xE2\x82", "https://example.com/%EF%BF%BD"},  // one cut-short sequence
      {"https://example.com/\xC0\xAF", "https://example.com/%EF%BF%BD%EF%BF%BD"},  // overlong
      {"https://example.com/\xED\xA0\x80", "https://example.com/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://example.com/?\xF0\x9F\x92", "https://example.com/?%EF%BF%BD"},
      {"https://example.com/#\x80x", "https://example.com/#%EF%BF%BDx"},
      {"https://ex\xFF"
       "ample.com/",
       "(failure)"},                             // U+FFFD is no domain code point
      {"https://ex%FFample.com/", "(failure)"},  // nor is a decoded byte that is not UTF-8
      {"sc://\xFF/", "sc://%EF%BF%BD/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(href_of(c.input), c.href) << c.input;
}

TEST(UrlParse, DropsControlsAndSpacesAtTheEndsAndTabsAndNewlinesAnywhere) {
  using namespace std::string_literals;
  EXPECT_EQ(href_of("\x01 \x1F https://ex\tam\nple.com/p\ra\tth \x00\x10"s),
            "https://example.com/path");
  EXPECT_EQ(href_of("https://example.com/a b"), "https://example.com/a%20b");
  EXPECT_EQ(href_of(" \t\n "), "(failure)");
}

TEST(UrlParse, WritesIpAddressesInCanonicalForm) {
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://0x7f.0.0.1/", "http://127.0.0.1/"},
      {"http://0177.0.0.01/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0x7F000001/", "http://127.0.0.1/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://%31%32%37.1/", "http://127.0.0.1/"},
      {"http://4294967296/", "(failure)"},
      {"http://99999999999999999999999/", "(failure)"},
      {"http://1.2.3.256/", "(failure)"},
      {"http://256.1.1.1/", "(failure)"},
      {"http://1.2.3.4.5/", "(failure)"},
      {"http://09/", "(failure)"},
      {"http://example.0x/", "(failure)"},
      {"http://example.1a/", "http://example.1a/"},  // not a number, so a domain
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"http://[::]/", "http://[::]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},     // the first of equal runs
      {"http://[1:0:2:3:4:5:6:7]/", "http://[1:0:2:3:4:5:6:7]/"},  // one zero is not compressed
      {"http://[ABCD::EF]/", "http://[abcd::ef]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[1::2::3]/", "(failure)"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "(failure)"},
      {"http://[::1/", "(failure)"},
      {"http://[::1.2.3]/", "(failure)"},
      {"http://[::01.2.3.4]/", "(failure)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(href_of(c.input), c.href) << c.input;
}

TEST(UrlParse, ConvertsInternationalDomainNamesToAscii) {
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"https://пример.рф/", "https://xn--e1afmkfd.xn--p1ai/"},
      {"https://Bücher.Example/", "https://xn--bcher-kva.example/"},
      {"https://fa\xC3\x9F.de/", "https://xn--fa-hia.de/"},          // non-transitional: ß stays
      {"https://\xEF\xBC\xA5\xEF\xBC\xB8.com/", "https://ex.com/"},  // full-width letters
      {"https://a\xE3\x80\x82"
       "b/",
       "https://a.b/"},  // ideographic full stop
      {"https://%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.com/", "https://xn--e1afmkfd.com/"},
      {"https://xn--e1afmkfd.com/", "https://xn--e1afmkfd.com/"},
      {"https://XN--E1AFMKFD.com/", "https://xn--e1afmkfd.com/"},
      {"https://xn--a.com/", "(failure)"},  // not valid punycode
      {"https://a\xEF\xBC\x83"
       "b/",
       "(failure)"},  // full-width "#" maps to a forbidden one
      {"https://a\xE2\x80\x8D"
       "b/",
       "(failure)"},  // a joiner without its context
      // ASCII labels keep hyphens and any length next to non-ASCII ones.
      {"https://ä.-b-.example/", "https://xn--4ca.-b-.example/"},
      {"https://ä.ab--cd.example/", "https://xn--4ca.ab--cd.example/"},
      {"https://-a-.example/", "https://-a-.example/"},
      // UTS 46 takes symbols and emoji, which IDNA2008 refuses, and applies neither the hyphen
      // rules nor the STD3 rules to any label.
      {"https://☃.com/", "https://xn--n3h.com/"},
      {"https://😀.example/", "https://xn--e28h.example/"},
      {"https://XN--N3H.com/", "https://xn--n3h.com/"},
      {"https://-ä-.example/", "https://xn-----via.example/"},
      {"https://ä*b.example/", "https://xn--*b-uia.example/"},
      {"https://xn--*b-uia.example/", "https://xn--*b-uia.example/"},
      // In a domain with a right-to-left label every label keeps the bidi rule.
      {"https://a.א/", "https://a.xn--4db/"},
      {"https://1a.א/", "(failure)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(href_of(c.input), c.href) << c.input;
}

TEST(UrlParse, LongDomainsAreNotLimitedToDnsLengths) {
  std::string long_label(100, 'a');
  std::string domain = long_label + ".ä." + long_label + "." + long_label;
  EXPECT_EQ(href_of("https://" + domain + "/"),
            "https://" + long_label + ".xn--4ca." + long_label + "." + long_label + "/");
  EXPECT_EQ(href_of("https://" + long_label + "ä.example/"),
            "https://xn--" + long_label + "-pli.example/");
  // Each label grows from 2 bytes to 7, the whole far beyond the first guess of its length.
  std::string labels, ascii_labels;
  for (int i = 0; i < 40; ++i) {
    labels += "ä.";
    ascii_labels += "xn--4ca.";
  }
  EXPECT_EQ(href_of("https://" + labels + "example/"), "https://" + ascii_labels + "example/");
}

TEST(UrlParse, ResolvesDotSegmentsIncludingEncodedDots) {
  struct Case {
    const char* input;
    const char* path;
  };
  const Case cases[] = {
      {"https://h/a/b/../c", "/a/c"}, {"https://h/a/%2e%2E/c", "/c"},
      {"https://h/a/.%2e/c", "/c"},   {"https://h/a/%2e/c", "/a/c"},
      {"https://h/a/b/..", "/a/"},    {"https://h/..", "/"},
      {"https://h\\a\\..\\b", "/b"},  {"https://h/a/%2e%2e%2f", "/a/%2e%2e%2f"},
      {"sc://h/a/../b", "/b"},        {"sc://h/a\\..\\b", "/a\\..\\b"},
      {"file:///C:/../..", "/C:/"},   {"file:///C|/x", "/C:/x"},
  };
  for (const auto& c : cases) {
    std::optional<Url> url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->path, c.path) << c.input;
  }
}

TEST(UrlParse, PercentEncodesEachComponentWithItsOwnSet) {
  EXPECT_EQ(href_of("https://u s\"e<r>:p@ss@h/p a\"t<h>`{}?q \"'<>`#f \"<>`"),
            "https://u%20s%22e%3Cr%3E:p%40ss@h/p%20a%22t%3Ch%3E%60%7B%7D?q%20%22%27%3C%3E`"
            "#f%20%22%3C%3E%60");
  // Outside the special schemes the query keeps "'".
  EXPECT_EQ(href_of("sc://h/?'"), "sc://h/?'");
  // An existing percent sign is left alone.
  EXPECT_EQ(href_of("https://h/%zz?%41#%"), "https://h/%zz?%41#%");
}

TEST(UrlParse, ResolvesAgainstABase) {
  std::optional<Url> base = parse("https://user@example.com:8080/a/b/c?q#f");
  ASSERT_TRUE(base);
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"d", "https://user@example.com:8080/a/b/d"},
      {"../d?x", "https://user@example.com:8080/a/d?x"},
      {"/d", "https://user@example.com:8080/d"},
      {"?y", "https://user@example.com:8080/a/b/c?y"},
      {"#g", "https://user@example.com:8080/a/b/c?q#g"},
      {"", "https://user@example.com:8080/a/b/c?q"},
      {"//other.org/x", "https://other.org/x"},
      {"http:z", "http://z/"},
      {"https:z", "https://user@example.com:8080/a/b/z"},
  };
  for (const auto& c : cases) {
    std::optional<Url> url = parse(c.input, &*base);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
  std::optional<Url> opaque = parse("mailto:x@example.org");
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(parse("y", &*opaque));
  EXPECT_EQ(parse("#z", &*opaque)->href(), "mailto:x@example.org#z");
}

TEST(UrlHref, ParsesBackToItself) {
  const char* inputs[] = {
      "web+demo:/.//not-a-host/",
      "web+demo:/path/..//not-a-host/",
      "sc:/..//p",
      "https://h/%2e%2e/a/./b",
      "file:///C|/a/../..",
      "https://u:@h/",
      "sc://:p@h",
      "HTTP://[::FFFF:1.2.3.4]:080/?#",
      "non-spec:/.//",
      "sc:  x  ?y#z",
  };
  for (const char* input : inputs) {
    std::optional<Url> url = parse(input);
    ASSERT_TRUE(url) << input;
    std::optional<Url> again = parse(url->href());
    ASSERT_TRUE(again) << input;
    EXPECT_EQ(again->href(), url->href()) << input;
  }
}

TEST(UrlRecordOrigin, SerializesTupleOriginsAndOpaqueOnesAsNull) {
  struct Case {
    const char* input;
    const char* origin;
  };
  const Case cases[] = {
      {"https://Example.com:443/x", "https://example.com"},
      {"http://127.1:3000/", "http://127.0.0.1:3000"},
      {"wss://h:80/", "wss://h:80"},
      {"ftp://h:21/", "ftp://h"},
      {"blob:https://example.org:8443/uuid", "https://example.org:8443"},
      {"blob:ftp://example.org/uuid", "null"},
      {"blob:not a url", "null"},
      {"file:///x", "null"},
      {"data:text/plain,x", "null"},
      {"sc://h/", "null"},
  };
  for (const auto& c : cases) {
    std::optional<Url> url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
  }
}

}  // namespace
}  // namespace shell::url
