// Runs the public WHATWG URL test data (urltestdata.json and IdnaTestV2.json) against the parser.
#include "core/url/url.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace shell::url {
namespace {

using nlohmann::json;

// Where libidn2, which converts non-ASCII domains, departs from UTS 46 as the URL Standard uses it.
constexpr const char* kIdna2008CodePoints =
    "libidn2 checks labels against IDNA2008's code point rules, which refuse symbols and other "
    "code points that UTS 46 accepts";
constexpr const char* kHyphenRules =
    "libidn2 always applies the hyphen rules (CheckHyphens) to the labels it converts";
constexpr const char* kLabelLength =
    "libidn2 refuses a label longer than 63 bytes in ASCII form (VerifyDnsLength)";
constexpr const char* kUnicodeVersion =
    "the code point is unassigned in the Unicode version that libidn2 2.3.3 knows";

// Cases we knowingly get wrong, with the reason; docs/url-conformance.md lists them too. Each is
// still run and must still fail, so the lists cannot go stale.
struct KnownFailure {
  const char* input;
  const char* reason;
};

const KnownFailure kKnownUrlFailures[] = {
    {"ftp://%e2%98%83", kIdna2008CodePoints},
    {"https://%e2%98%83", kIdna2008CodePoints},
};

const KnownFailure kKnownIdnaFailures[] = {
    {"\u00A1", kIdna2008CodePoints},
    {"xn--7a", kIdna2008CodePoints},
    {"\u19DA", kIdna2008CodePoints},
    {"xn--pkf", kIdna2008CodePoints},
    {"1234567890\u00E41234567890123456789012345678901234567890123456", kLabelLength},
    {"1234567890a\u03081234567890123456789012345678901234567890123456", kLabelLength},
    {"1234567890A\u03081234567890123456789012345678901234567890123456", kLabelLength},
    {"1234567890\u00C41234567890123456789012345678901234567890123456", kLabelLength},
    {"xn--12345678901234567890123456789012345678901234567890123456-fxe", kLabelLength},
    {"xn--xn--a--gua.pt", kHyphenRules},
    {"\u2615", kIdna2008CodePoints},
    {"xn--53h", kIdna2008CodePoints},
    {"1.xn--"
     "assbcssssssssdssssssssssssssssessssssssssssssssssssxssssssssssssssssssssysssssssssssssssssz-"
     "pxq1419aa",
     kLabelLength},
    {"1."
     "assbcssssssssd\u03C3\u03C3ssssssssssssssssessssssssssssssssssssxssssssssssssssssssssyssssssss"
     "sssssss\u015Dssz",
     kLabelLength},
    {"1."
     "assbcssssssssd\u03C3\u03C3ssssssssssssssssessssssssssssssssssssxssssssssssssssssssssyssssssss"
     "ssssssss\u0302ssz",
     kLabelLength},
    {"1."
     "ASSBCSSSSSSSSD\u03A3\u03A3SSSSSSSSSSSSSSSSESSSSSSSSSSSSSSSSSSSSXSSSSSSSSSSSSSSSSSSSSYSSSSSSSS"
     "SSSSSSSS\u0302SSZ",
     kLabelLength},
    {"1."
     "ASSBCSSSSSSSSD\u03A3\u03A3SSSSSSSSSSSSSSSSESSSSSSSSSSSSSSSSSSSSXSSSSSSSSSSSSSSSSSSSSYSSSSSSSS"
     "SSSSSSS\u015CSSZ",
     kLabelLength},
    {"1."
     "Assbcssssssssd\u03C3\u03C3ssssssssssssssssessssssssssssssssssssxssssssssssssssssssssyssssssss"
     "sssssss\u015Dssz",
     kLabelLength},
    {"1."
     "Assbcssssssssd\u03C3\u03C3ssssssssssssssssessssssssssssssssssssxssssssssssssssssssssyssssssss"
     "ssssssss\u0302ssz",
     kLabelLength},
    {"a.b..-q--\u00E4-.e", kHyphenRules},
    {"a.b..-q--a\u0308-.e", kHyphenRules},
    {"A.B..-Q--A\u0308-.E", kHyphenRules},
    {"A.B..-Q--\u00C4-.E", kHyphenRules},
    {"A.b..-Q--\u00C4-.E", kHyphenRules},
    {"A.b..-Q--A\u0308-.E", kHyphenRules},
    {"a.b..xn---q----jra.e", kHyphenRules},
    {"\U0001E937.\U00010B90\U0001E881\U00010E60\u0624", kIdna2008CodePoints},
    {"\U0001E937.\U00010B90\U0001E881\U00010E60\u0648\u0654", kIdna2008CodePoints},
    {"\U0001E915.\U00010B90\U0001E881\U00010E60\u0648\u0654", kIdna2008CodePoints},
    {"\U0001E915.\U00010B90\U0001E881\U00010E60\u0624", kIdna2008CodePoints},
    {"xn--ve6h.xn--jgb1694kz0b2176a", kIdna2008CodePoints},
    {"xn--ej0b.xn----d87b", kHyphenRules},
    {"xn----1fa1788k.", kHyphenRules},
    {"\u00DF\u3002\U000102F3\u2D0C\u0FB8", kIdna2008CodePoints},
    {"ss\u3002\U000102F3\u2D0C\u0FB8", kIdna2008CodePoints},
    {"ss.xn--lgd921mvv0m", kIdna2008CodePoints},
    {"ss.\U000102F3\u2D0C\u0FB8", kIdna2008CodePoints},
    {"xn--zca.xn--lgd921mvv0m", kIdna2008CodePoints},
    {"\u00DF.\U000102F3\u2D0C\u0FB8", kIdna2008CodePoints},
    {"\u00DF\uFF61\U000102F3\u2D0C\u0FB8", kIdna2008CodePoints},
    {"ss\uFF61\U000102F3\u2D0C\u0FB8", kIdna2008CodePoints},
    {"\u16AD\uFF61\U0001D320\u00DF\U00016AF1", kIdna2008CodePoints},
    {"\u16AD\u3002\U0001D320\u00DF\U00016AF1", kIdna2008CodePoints},
    {"\u16AD\u3002\U0001D320SS\U00016AF1", kIdna2008CodePoints},
    {"\u16AD\u3002\U0001D320ss\U00016AF1", kIdna2008CodePoints},
    {"\u16AD\u3002\U0001D320Ss\U00016AF1", kIdna2008CodePoints},
    {"xn--hwe.xn--ss-ci1ub261a", kIdna2008CodePoints},
    {"\u16AD.\U0001D320ss\U00016AF1", kIdna2008CodePoints},
    {"\u16AD.\U0001D320SS\U00016AF1", kIdna2008CodePoints},
    {"\u16AD.\U0001D320Ss\U00016AF1", kIdna2008CodePoints},
    {"xn--hwe.xn--zca4946pblnc", kIdna2008CodePoints},
    {"\u16AD.\U0001D320\u00DF\U00016AF1", kIdna2008CodePoints},
    {"\u16AD\uFF61\U0001D320SS\U00016AF1", kIdna2008CodePoints},
    {"\u16AD\uFF61\U0001D320ss\U00016AF1", kIdna2008CodePoints},
    {"\u16AD\uFF61\U0001D320Ss\U00016AF1", kIdna2008CodePoints},
    {"xn--1-o7j0610f..xn----381i", kHyphenRules},
    {"1.xn----zw5a.xn--kp5b", kHyphenRules},
    {"-\U000102F7\U00016F91\u3002\U000E01AC", kHyphenRules},
    {"xn----991iq40y.", kHyphenRules},
    {"\U000E013D-\uFF0E-\u0DCA", kHyphenRules},
    {"\U000E013D-.-\u0DCA", kHyphenRules},
    {"-.xn----ptf", kHyphenRules},
    {"\u2D1A\U000102F8\U000E0104\u30025\uD7F6\u103A", kIdna2008CodePoints},
    {"xn--ilj2659d.xn--5-dug9054m", kIdna2008CodePoints},
    {"\u2D1A\U000102F8.5\uD7F6\u103A", kIdna2008CodePoints},
    {"\u2D1A\U000102F8\U000E0104\u3002\U0001D7DD\uD7F6\u103A", kIdna2008CodePoints},
    {"\uA846\u3002\u2184\u0FB5\u1102\u116A\u11C1-", kHyphenRules},
    {"\uA846\u3002\u2184\u0FB5\uB1AE-", kHyphenRules},
    {"xn--fc9a.xn----qmg097k469k", kHyphenRules},
    {"xn----zmb.1-", kHyphenRules},
    {"xn--9-mfs8024b.", kIdna2008CodePoints},
    {"9\u9681\u2BEE.", kIdna2008CodePoints},
    {"\u3A1B\U00018C4E.\u30027\u0D01", kUnicodeVersion},
    {"xn--mbm8237g..xn--7-7hf", kUnicodeVersion},
    {"xn--ss-4epx629f.xn--ifh802b6a", kIdna2008CodePoints},
    {"ss\uAAF6\u18A5.\u22B6\u2D21\u2D16", kIdna2008CodePoints},
    {"xn----zmb.xn--rlj2573p", kHyphenRules},
    {"xn--pt9c.xn--0kjya", kIdna2008CodePoints},
    {"\U00010A57.\u2D09\u2D15", kIdna2008CodePoints},
    {".xn--ss--bi1b", kHyphenRules},
    {"\uA5F7\U00011180.\u075D\U00010A52", kIdna2008CodePoints},
    {"xn--ju8a625r.xn--hpb0073k", kIdna2008CodePoints},
    {"xn----3vs.xn--0kj", kHyphenRules},
    {"\u03C2.\u0641\u0645\u064A\U0001F79B1.", kIdna2008CodePoints},
    {"\u03A3.\u0641\u0645\u064A\U0001F79B1.", kIdna2008CodePoints},
    {"\u03C3.\u0641\u0645\u064A\U0001F79B1.", kIdna2008CodePoints},
    {"xn--4xa.xn--1-gocmu97674d.", kIdna2008CodePoints},
    {"xn--3xa.xn--1-gocmu97674d.", kIdna2008CodePoints},
    {"\U000E0193\u26CF-\u3002\uA852", kHyphenRules},
    {"xn----o9p.xn--rc9a", kHyphenRules},
    {"xn--1-5bt6845n.", kIdna2008CodePoints},
    {"1\U0001DA19\u2E16.", kIdna2008CodePoints},
    {"-.xn--mlj8559d", kIdna2008CodePoints},
    {"xn--84-s850a.xn--59h6326e", kIdna2008CodePoints},
    {"84\U0001D23B.\U000102F5\u26E7", kIdna2008CodePoints},
    {"\u188C\uFF0E-\u085A", kHyphenRules},
    {"\u188C.-\u085A", kHyphenRules},
    {"xn--59e.xn----5jd", kHyphenRules},
    {"-\uFF61\u2E90", kIdna2008CodePoints},
    {"-\u3002\u2E90", kIdna2008CodePoints},
    {"-.xn--6vj", kIdna2008CodePoints},
    {"xn--r97c.", kIdna2008CodePoints},
    {"\U000102F7.", kIdna2008CodePoints},
};

template <size_t N>
const char* known_failure_reason(const KnownFailure (&list)[N], const std::string& input) {
  for (const KnownFailure& failure : list) {
    if (input == failure.input)
      return failure.reason;
  }
  return nullptr;
}

bool is_hex_escape(const std::string& text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u')
    return false;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  return true;
}

unsigned escape_value(const std::string& text, size_t pos) {
  return static_cast<unsigned>(std::stoul(text.substr(pos + 2, 4), nullptr, 16));
}

// The data holds unpaired UTF-16 surrogates in "\\uXXXX" escapes, which a browser turns into
// U+FFFD before the URL parser sees them; the JSON reader refuses them, so replace them first.
std::string replace_unpaired_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    if (text[pos] != '\\') {
      out.push_back(text[pos++]);
      continue;
    }
    if (!is_hex_escape(text, pos)) {
      out.append(text, pos, 2);
      pos += 2;
      continue;
    }
    unsigned value = escape_value(text, pos);
    bool high = value >= 0xD800 && value <= 0xDBFF;
    bool low = value >= 0xDC00 && value <= 0xDFFF;
    if (high && is_hex_escape(text, pos + 6) && escape_value(text, pos + 6) >= 0xDC00 &&
        escape_value(text, pos + 6) <= 0xDFFF) {
      out.append(text, pos, 12);
      pos += 12;
    } else if (high || low) {
      out += "\\uFFFD";
      pos += 6;
    } else {
      out.append(text, pos, 6);
      pos += 6;
    }
  }
  return out;
}

std::optional<json> load_shared_data(const std::string& name) {
  std::filesystem::path path = std::filesystem::path(SHARED_DATA_DIR) / name;
  std::ifstream file(path);
  if (!file)
    return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(replace_unpaired_surrogates(text.str()));
}

// The URL as the browser's URL object shows it, field by field.
std::map<std::string, std::string> url_object_fields(const Url& url) {
  std::string port = url.port ? std::to_string(*url.port) : "";
  std::string hostname = url.host.value_or("");
  return {
      {"href", url.href()},
      {"origin", url.origin()},
      {"protocol", url.scheme + ":"},
      {"username", url.username},
      {"password", url.password},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", url.path},
      {"search", url.query && !url.query->empty() ? "?" + *url.query : ""},
      {"hash", url.fragment && !url.fragment->empty() ? "#" + *url.fragment : ""},
  };
}

// Empty when the case passes, else what differs.
std::string check_url_case(const json& test) {
  const std::string input = test.at("input").get<std::string>();
  std::optional<Url> base;
  if (test.contains("base") && test["base"].is_string()) {
    base = parse(test["base"].get<std::string>());
    if (!base)
      return "base does not parse";
  }
  std::optional<Url> url = parse(input, base ? &*base : nullptr);
  if (test.value("failure", false))
    return url ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url)
    return "failed, expected " + test.at("href").get<std::string>();
  std::ostringstream differences;
  for (const auto& [field, value] : url_object_fields(*url)) {
    if (test.contains(field) && test[field].get<std::string>() != value) {
      differences << field << " is \"" << value << "\", expected \""
                  << test[field].get<std::string>() << "\"; ";
    }
  }
  return differences.str();
}

TEST(UrlTestData, EveryCaseMatchesTheBrowserUrlObject) {
  std::optional<json> data = load_shared_data("urltestdata.json");
  if (!data)
    GTEST_SKIP() << "urltestdata.json not found in the shared data folder";
  size_t cases = 0;
  for (const json& test : *data) {
    if (!test.is_object())
      continue;
    ++cases;
    const std::string input = test.at("input").get<std::string>();
    const std::string base = test["base"].is_string() ? test["base"].get<std::string>() : "";
    std::string problem = check_url_case(test);
    if (const char* reason = known_failure_reason(kKnownUrlFailures, input)) {
      EXPECT_FALSE(problem.empty())
          << "passes but is listed as failing (" << reason << "): " << json(input);
      continue;
    }
    EXPECT_TRUE(problem.empty()) << "input " << json(input) << " base " << json(base) << ": "
                                 << problem;
  }
  EXPECT_GT(cases, 0u);
}

// Each IDNA case goes through the whole parser as the host of https://{input}/x.
TEST(IdnaTestData, DomainToAsciiMatchesUts46) {
  std::optional<json> data = load_shared_data("IdnaTestV2.json");
  if (!data)
    GTEST_SKIP() << "IdnaTestV2.json not found in the shared data folder";
  for (const json& test : *data) {
    if (!test.is_object())
      continue;
    const std::string input = test.at("input").get<std::string>();
    // An empty host cannot be written, and these characters would end or split the host.
    if (input.empty() || input.find_first_of("#%/:?@[\\]") != std::string::npos)
      continue;
    std::optional<Url> url = parse("https://" + input + "/x");
    std::string problem;
    if (test["output"].is_null()) {
      if (url)
        problem = "gave " + *url->host + ", expected failure";
    } else {
      const std::string expected = test["output"].get<std::string>();
      if (!url)
        problem = "failed, expected " + expected;
      else if (url->host != expected || url->path != "/x")
        problem = "gave " + url->href() + ", expected host " + expected;
    }
    if (const char* reason = known_failure_reason(kKnownIdnaFailures, input)) {
      EXPECT_FALSE(problem.empty())
          << "passes but is listed as failing (" << reason << "): " << json(input);
      continue;
    }
    EXPECT_TRUE(problem.empty()) << "input " << json(input) << " (" << test.value("comment", "")
                                 << "): " << problem;
  }
}

}  // namespace
}  // namespace shell::url
