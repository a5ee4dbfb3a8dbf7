#include "core/url/idna.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "core/ascii.h"

namespace shell::url {

namespace {

bool has_punycode_label(std::string_view domain) {
  size_t start = 0;
  for (;;) {
    size_t dot = domain.find('.', start);
    std::string_view label = domain.substr(start, dot - start);
    if (label.size() >= 4 && equals_ignoring_ascii_case(label.substr(0, 4), "xn--"))
      return true;
    if (dot == std::string_view::npos)
      return false;
    start = dot + 1;
  }
}

struct UidnaClose {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// ICU's UTS 46 processor with the URL Standard's options: non-transitional, CheckBidi and
// CheckJoiners on, UseSTD3ASCIIRules off (no UIDNA_USE_STD3_RULES). Opened once: the object is
// immutable and thread-safe. Null when ICU cannot open it.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, UidnaClose> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    if (U_FAILURE(status)) {
      uidna_close(opened);
      opened = nullptr;
    }
    return std::unique_ptr<UIDNA, UidnaClose>(opened);
  }();
  return idna.get();
}

// ICU always applies the DNS rules that UTS 46 makes optional; the URL Standard turns
// CheckHyphens and VerifyDnsLength off, so these errors do not refuse a domain. Every other error
// does.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // The Standard notes that ToASCII only lower-cases such a domain.
  if (is_ascii(domain) && !has_punycode_label(domain))
    return ascii_lowercase(domain);
  // ToASCII may make a domain longer (Punycode, mappings): the first buffer leaves some room, and
  // after an overflow a second call gets the whole length. ICU counts in int32_t.
  constexpr size_t kRoom = 32;
  const UIDNA* idna = uts46();
  if (!idna || domain.size() > std::numeric_limits<int32_t>::max() - kRoom)
    return std::nullopt;
  std::string out(domain.size() + kRoom, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0)
      return std::nullopt;
    out.resize(static_cast<size_t>(length));
    // ICU leaves a label in Unicode only on the errors refused above; checked all the same, since
    // the forbidden code points below are only ASCII ones.
    if (!is_ascii(out))
      return std::nullopt;
    return out;
  }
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
