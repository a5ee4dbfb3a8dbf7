// Runs the public WHATWG URL test data (urltestdata.json and IdnaTestV2.json) against the parser
// and its domain-to-ASCII step.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/url/idna.h"
#include "core/url/url.h"

namespace shell::url {
namespace {

using nlohmann::json;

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
    EXPECT_TRUE(problem.empty()) << "input " << json(input) << " base " << json(base) << ": "
                                 << problem;
  }
  EXPECT_GT(cases, 0u);
}

// A case of the IDNA test data: a domain, what domain to ASCII makes of it (nothing when it
// refuses it) and the case's comment.
struct IdnaCase {
  std::string input;
  std::optional<std::string> output;
  std::string comment;
};

// The cases of IdnaTestV2.json; nothing when the shared data folder does not hold it.
std::optional<std::vector<IdnaCase>> load_idna_cases() {
  std::optional<json> data = load_shared_data("IdnaTestV2.json");
  if (!data)
    return std::nullopt;
  std::vector<IdnaCase> cases;
  for (const json& test : *data) {
    if (!test.is_object())
      continue;
    IdnaCase& added = cases.emplace_back();
    added.input = test.at("input").get<std::string>();
    if (!test["output"].is_null())
      added.output = test["output"].get<std::string>();
    added.comment = test.value("comment", "");
  }
  return cases;
}

// Each IDNA case goes through the whole parser as the host of https://{input}/x.
TEST(IdnaTestData, DomainToAsciiMatchesUts46) {
  std::optional<std::vector<IdnaCase>> cases = load_idna_cases();
  if (!cases)
    GTEST_SKIP() << "IdnaTestV2.json not found in the shared data folder";
  for (const IdnaCase& test : *cases) {
    // An empty host cannot be written, and these characters would end or split the host.
    if (test.input.empty() || test.input.find_first_of("#%/:?@[\\]") != std::string::npos)
      continue;
    std::optional<Url> url = parse("https://" + test.input + "/x");
    std::string problem;
    if (!test.output) {
      if (url)
        problem = "gave " + *url->host + ", expected failure";
    } else if (!url) {
      problem = "failed, expected " + *test.output;
    } else if (url->host != *test.output || url->path != "/x") {
      problem = "gave " + url->href() + ", expected host " + *test.output;
    }
    EXPECT_TRUE(problem.empty()) << "input " << json(test.input) << " (" << test.comment
                                 << "): " << problem;
  }
}

// Each IDNA case goes to the domain-to-ASCII step alone too, those that cannot be written in a URL
// included.
TEST(IdnaTestData, DomainToAsciiOfEveryCase) {
  std::optional<std::vector<IdnaCase>> cases = load_idna_cases();
  if (!cases)
    GTEST_SKIP() << "IdnaTestV2.json not found in the shared data folder";
  for (const IdnaCase& test : *cases) {
    // UTS 46 gives the empty domain back; the URL Standard refuses an empty result.
    if (test.input.empty())
      continue;
    EXPECT_EQ(domain_to_ascii(test.input), test.output)
        << "input " << json(test.input) << " (" << test.comment << ")";
  }
}

}  // namespace
}  // namespace shell::url
