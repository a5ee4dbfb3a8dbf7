#include "core/url/host.h"

#include <array>
#include <cstdint>

#include "core/ascii.h"
#include "core/url/idna.h"
#include "core/url/percent_encoding.h"
#include "core/utf8.h"

namespace shell::url {

namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  int piece_index = 0;
  int compress = -1;
  size_t pointer = 0;
  auto c = [&]() -> int {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1;
  };
  if (c() == ':') {
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':')
      return std::nullopt;
    pointer += 2;
    compress = ++piece_index;
  }
  while (c() != -1) {
    if (piece_index == 8)
      return std::nullopt;
    if (c() == ':') {
      if (compress != -1)
        return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex_digit(c())) {
      value = value * 0x10 + hex_value(c());
      ++pointer;
      ++length;
    }
    if (c() == '.') {
      if (length == 0)
        return std::nullopt;
      pointer -= length;
      if (piece_index > 6)
        return std::nullopt;
      int numbers_seen = 0;
      while (c() != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4)
            ++pointer;
          else
            return std::nullopt;
        }
        if (!is_ascii_digit(c()))
          return std::nullopt;
        while (is_ascii_digit(c())) {
          int number = c() - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255)
            return std::nullopt;
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece_index;
      }
      if (numbers_seen != 4)
        return std::nullopt;
      break;
    } else if (c() == ':') {
      ++pointer;
      if (c() == -1)
        return std::nullopt;
    } else if (c() != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

// The first piece of the longest run of two or more zero pieces (the first such run on a tie), or
// -1.
int compressed_piece_index(const Ipv6Address& address) {
  int longest_index = -1, longest_size = 1;
  int found_index = -1, found_size = 0;
  for (int i = 0; i < 8; ++i) {
    if (address[i] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index = -1;
      found_size = 0;
    } else {
      if (found_index == -1)
        found_index = i;
      ++found_size;
    }
  }
  if (found_size > longest_size)
    return found_index;
  return longest_index;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  std::string out = "[";
  int compress = compressed_piece_index(address);
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0)
      continue;
    ignore_zero = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out.push_back(lower_hex_digit(digit));
        started = true;
      }
    }
    if (i != 7)
      out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// The IPv4 number parser: decimal, octal after a leading "0", hexadecimal after "0x". Values that
// do not fit 32 bits come back as 2^32, which every caller refuses.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty())
    return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kTooBig = std::uint64_t{1} << 32;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_ascii_hex_digit(c))
      digit = hex_value(c);
    else if (radix == 10 && is_ascii_digit(c))
      digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7')
      digit = c - '0';
    else
      return std::nullopt;
    value = value * radix + digit;
    if (value > kTooBig)
      value = kTooBig;
  }
  return value;
}

// Splits on "." after dropping one empty last part (a trailing dot), as the IPv4 rules do.
template <typename Visit>
size_t for_each_ipv4_part(std::string_view input, Visit visit) {
  if (input.size() > 1 && input.back() == '.')
    input.remove_suffix(1);
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    size_t dot = input.find('.', start);
    std::string_view part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    ++count;
    if (!visit(part))
      return count;
    if (dot == std::string_view::npos)
      return count;
    start = dot + 1;
  }
}

bool ends_in_a_number(std::string_view input) {
  if (input.empty())
    return false;
  if (input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty())
      return false;
  }
  size_t dot = input.rfind('.');
  std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty())
    return false;
  bool all_digits = true;
  for (char c : last)
    all_digits = all_digits && is_ascii_digit(c);
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  std::uint64_t numbers[4];
  size_t count = 0;
  bool ok = true;
  for_each_ipv4_part(input, [&](std::string_view part) {
    std::optional<std::uint64_t> number = count < 4 ? parse_ipv4_number(part) : std::nullopt;
    if (!number) {
      ok = false;
      return false;
    }
    numbers[count++] = *number;
    return true;
  });
  if (!ok)
    return std::nullopt;
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255)
      return std::nullopt;
  }
  std::uint64_t ipv4 = numbers[count - 1];
  if (ipv4 >= (std::uint64_t{1} << (8 * (5 - count))))
    return std::nullopt;
  for (size_t i = 0; i + 1 < count; ++i)
    ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift != 0)
      out.push_back('.');
  }
  return out;
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
      return std::nullopt;
  }
  std::string out;
  out.reserve(input.size());
  append_percent_encoded(out, input, EncodeSet::kC0Control);
  return out;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']')
      return std::nullopt;
    std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address)
      return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (is_opaque)
    return parse_opaque_host(input);
  // Percent-decoded bytes that are not UTF-8 would decode to U+FFFD, which UTS 46 refuses.
  std::string domain =
      input.find('%') == std::string_view::npos ? std::string(input) : percent_decode(input);
  if (!is_valid_utf8(domain))
    return std::nullopt;
  std::optional<std::string> ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain)
    return std::nullopt;
  if (ends_in_a_number(*ascii_domain))
    return parse_ipv4(*ascii_domain);
  return ascii_domain;
}

}  // namespace shell::url
