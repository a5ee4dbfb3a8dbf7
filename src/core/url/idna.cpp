#include "core/url/idna.h"

#include <idn2.h>

#include <cstdlib>

#include "core/ascii.h"

namespace shell::url {

namespace {

void append_ascii_lowercase(std::string& out, std::string_view text) {
  for (char c : text)
    out.push_back(ascii_lower(c));
}

bool starts_with_punycode_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool has_punycode_label(std::string_view domain) {
  size_t start = 0;
  for (;;) {
    size_t dot = domain.find('.', start);
    if (starts_with_punycode_prefix(domain.substr(start, dot - start)))
      return true;
    if (dot == std::string_view::npos)
      return false;
    start = dot + 1;
  }
}

// Errors of libidn2 that UTS 46 with CheckHyphens and VerifyDnsLength off would not raise.
bool is_limit_error(int rc) {
  return rc == IDN2_2HYPHEN || rc == IDN2_HYPHEN_STARTEND || rc == IDN2_TOO_BIG_LABEL ||
         rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_PUNYCODE_BIG_OUTPUT;
}

// libidn2's ToASCII (non-transitional UTS 46 mapping, then IDNA2008 label checks with A-label
// round trips). Returns the libidn2 code; `out` holds the lower-cased result on success.
int idn2_to_ascii(const std::string& domain, std::string& out) {
  char* converted = nullptr;
  int rc = idn2_to_ascii_8z(domain.c_str(), &converted, IDN2_NONTRANSITIONAL);
  if (rc == IDN2_OK)
    append_ascii_lowercase(out, converted);
  std::free(converted);
  return rc;
}

// Length of the label separator that UTS 46 maps to "." at `pos` ("." U+3002 U+FF0E U+FF61),
// or 0.
size_t separator_length(std::string_view domain, size_t pos) {
  if (domain[pos] == '.')
    return 1;
  std::string_view rest = domain.substr(pos);
  if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") ||
      rest.starts_with("\xEF\xBD\xA1"))
    return 3;
  return 0;
}

// Converts label by label, so that plain ASCII labels escape libidn2's hyphen and length rules and
// long domains its total length limit. Only used after the whole domain hit one of those limits;
// labels are then checked one by one, so bidi rules across labels are not applied here.
std::optional<std::string> to_ascii_by_label(std::string_view domain) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    size_t separator = 0;
    while (end < domain.size() && (separator = separator_length(domain, end)) == 0)
      ++end;
    std::string_view label = domain.substr(start, end - start);
    if (is_ascii(label) && !starts_with_punycode_prefix(label)) {
      append_ascii_lowercase(out, label);
    } else if (idn2_to_ascii(std::string(label), out) != IDN2_OK) {
      return std::nullopt;
    }
    if (end == domain.size())
      return out;
    out.push_back('.');
    start = end + separator;
  }
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  if (is_ascii(domain) && !has_punycode_label(domain)) {
    std::string out;
    out.reserve(domain.size());
    append_ascii_lowercase(out, domain);
    return out;
  }
  // libidn2 takes a NUL-terminated string; a NUL would end up in the result anyway and be refused
  // there as a forbidden domain code point.
  if (domain.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string out;
  int rc = idn2_to_ascii(std::string(domain), out);
  if (rc == IDN2_OK)
    return out;
  if (is_limit_error(rc))
    return to_ascii_by_label(domain);
  return std::nullopt;
}

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::optional<std::string> result = uts46_to_ascii(domain);
  if (!result || result->empty())
    return std::nullopt;
  for (char c : *result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
      return std::nullopt;
  }
  return result;
}

}  // namespace shell::url
