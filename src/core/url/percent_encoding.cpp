#include "core/url/percent_encoding.h"

#include <array>

#include "core/ascii.h"

namespace shell::url {

namespace {

using ByteTable = std::array<bool, 256>;

constexpr ByteTable with(ByteTable table, std::string_view extra) {
  for (char c : extra)
    table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr ByteTable c0_control_table() {
  ByteTable table{};
  for (int byte = 0; byte < 256; ++byte)
    table[byte] = byte < 0x20 || byte > 0x7E;
  return table;
}

constexpr ByteTable kC0Control = c0_control_table();
constexpr ByteTable kFragment = with(kC0Control, " \"<>`");
constexpr ByteTable kQuery = with(kC0Control, " \"#<>");
constexpr ByteTable kSpecialQuery = with(kQuery, "'");
constexpr ByteTable kPath = with(kQuery, "?`{}");
constexpr ByteTable kUserinfo = with(kPath, "/:;=@[\\]^|");

const ByteTable& table_of(EncodeSet set) {
  switch (set) {
    case EncodeSet::kC0Control:
      return kC0Control;
    case EncodeSet::kFragment:
      return kFragment;
    case EncodeSet::kQuery:
      return kQuery;
    case EncodeSet::kSpecialQuery:
      return kSpecialQuery;
    case EncodeSet::kPath:
      return kPath;
    case EncodeSet::kUserinfo:
      return kUserinfo;
  }
  return kC0Control;
}

}  // namespace

bool is_in_encode_set(unsigned char byte, EncodeSet set) {
  return table_of(set)[byte];
}

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  const ByteTable& table = table_of(set);
  // Copies each run of bytes that stay as they are in one piece.
  size_t run_start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!table[byte])
      continue;
    out.append(bytes.data() + run_start, i - run_start);
    const char escaped[3] = {'%', upper_hex_digit(byte >> 4), upper_hex_digit(byte)};
    out.append(escaped, 3);
    run_start = i + 1;
  }
  out.append(bytes.data() + run_start, bytes.size() - run_start);
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace shell::url
