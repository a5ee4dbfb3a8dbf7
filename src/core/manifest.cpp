#include "core/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>

#include "core/assets.h"
#include "core/files.h"
#include "core/utf8.h"

namespace shell {
namespace {

using Json = nlohmann::json;

enum Field : int {
  kName = 0,
  kWindowTitle = 1,
  kTrayTooltip = 2,
  kDefaultServer = 3,
  kAppPath = 4,
  kDataDir = 5,
  kAccent = 6,
  kBridge = 7,
  kAuthHosts = 8,
};
constexpr int kFieldCount = 9;

constexpr std::string_view kKeys[kFieldCount] = {
    "name",     "window_title", "tray_tooltip", "default_server", "app_path",
    "data_dir", "accent",       "bridge",       "auth_hosts",
};

std::string describe_at(std::string_view text, size_t offset, std::string_view what) {
  offset = std::min(offset, text.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1) +
         ": " + std::string(what);
}

// A char iterator that records how far the parser has read, so that the reader's own errors
// can name a position (the SAX events carry none).
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  TrackingIterator& operator++() {
    ++at_;
    *furthest_ = at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const TrackingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char** furthest_;
};

// Reads the record straight from the parser's events. The parser keeps its own stack, so the
// nesting depth of skipped values costs no recursion here either: a skipped value is only a
// count of open containers.
class ManifestReader {
 public:
  ManifestReader(std::string_view text, const char** furthest) : text_(text), furthest_(furthest) {}

  Manifest& record() { return record_; }
  const std::string& error() const { return error_; }

  bool null() {
    if (skipping())
      return true;
    if (depth_ == 2)
      return fail("\"" + std::string(kKeys[list_field_]) + "\" holds null");
    std::optional<int> field = begin_value("null");
    if (!field)
      return false;
    if (*field == kWindowTitle)
      record_.window_title.reset();
    else if (*field == kTrayTooltip)
      record_.tray_tooltip.reset();
    else if (*field == kDataDir)
      record_.data_dir.reset();
    else
      return fail("null is not allowed for \"" + std::string(kKeys[*field]) + "\"");
    return true;
  }

  bool boolean(bool) { return scalar("a boolean"); }
  bool number_integer(Json::number_integer_t) { return scalar("a signed number"); }
  bool number_float(Json::number_float_t, const std::string&) { return scalar("a fraction"); }
  bool binary(Json::binary_t&) { return scalar("binary data"); }

  bool number_unsigned(Json::number_unsigned_t value) {
    if (skipping())
      return true;
    if (depth_ == 2 && list_field_ == kAccent) {
      if (value > 255)
        return fail("an accent value is above 255");
      if (list_length_ >= 3)
        return fail("\"accent\" has more than three values");
      record_.accent[list_length_++] = static_cast<std::uint8_t>(value);
      return true;
    }
    return scalar("a number");
  }

  bool string(std::string& value) {
    if (skipping())
      return true;
    if (depth_ == 2) {
      if (list_field_ != kAuthHosts)
        return fail("\"accent\" holds a string");
      record_.auth_hosts.push_back(std::move(value));
      return true;
    }
    std::optional<int> field = begin_value("a string");
    if (!field)
      return false;
    switch (*field) {
      case kName:
        record_.name = std::move(value);
        return true;
      case kWindowTitle:
        record_.window_title = std::move(value);
        return true;
      case kTrayTooltip:
        record_.tray_tooltip = std::move(value);
        return true;
      case kDefaultServer:
        record_.default_server = std::move(value);
        return true;
      case kAppPath:
        record_.app_path = std::move(value);
        return true;
      case kDataDir:
        record_.data_dir = std::move(value);
        return true;
      case kBridge:
        record_.bridge = std::move(value);
        return true;
      default:
        return fail("\"" + std::string(kKeys[*field]) + "\" must be a list");
    }
  }

  bool start_object(std::size_t) {
    if (enter_skipped_container())
      return true;
    if (depth_ == 0) {
      depth_ = 1;
      top_is_object_ = true;
      return true;
    }
    return scalar("an object");
  }

  bool key(std::string& name) {
    if (skip_depth_ > 0)
      return true;
    std::optional<int> field = identify_manifest_key(name);
    if (!field) {
      skip_next_value_ = true;
      return true;
    }
    if (seen_[*field])
      return fail("\"" + name + "\" occurs twice");
    seen_[*field] = true;
    pending_field_ = *field;
    return true;
  }

  bool end_object() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    depth_ = 0;
    return true;
  }

  bool start_array(std::size_t) {
    if (enter_skipped_container())
      return true;
    if (depth_ == 0) {
      depth_ = 1;
      top_is_object_ = false;
      return true;
    }
    if (depth_ == 2)
      return fail("a list inside \"" + std::string(kKeys[list_field_]) + "\"");
    std::optional<int> field = begin_value("a list");
    if (!field)
      return false;
    if (*field != kAccent && *field != kAuthHosts)
      return fail("\"" + std::string(kKeys[*field]) + "\" cannot be a list");
    depth_ = 2;
    list_field_ = *field;
    list_length_ = 0;
    if (*field == kAuthHosts)
      record_.auth_hosts.clear();
    return true;
  }

  bool end_array() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    if (depth_ == 2) {
      if (list_field_ == kAccent && list_length_ != 3)
        return fail("\"accent\" needs exactly three values");
      depth_ = 1;
      return true;
    }
    depth_ = 0;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) {
    error_ = fault.what();
    return false;
  }

 private:
  bool skipping() {
    if (skip_depth_ > 0)
      return true;
    if (skip_next_value_) {
      skip_next_value_ = false;
      return true;
    }
    return false;
  }

  bool enter_skipped_container() {
    if (skip_depth_ > 0 || skip_next_value_) {
      skip_next_value_ = false;
      ++skip_depth_;
      return true;
    }
    return false;
  }

  // The field that the value starting now belongs to, or nothing (after recording the error)
  // when a value is not allowed here.
  std::optional<int> begin_value(std::string_view kind) {
    if (depth_ == 0) {
      fail("the manifest is " + std::string(kind) + ", not an object or a list");
      return std::nullopt;
    }
    if (top_is_object_)
      return pending_field_;
    if (next_position_ >= kFieldCount) {
      fail("the list holds more than nine values");
      return std::nullopt;
    }
    return next_position_++;
  }

  bool scalar(std::string_view kind) {
    if (skipping())
      return true;
    if (depth_ == 2)
      return fail("\"" + std::string(kKeys[list_field_]) + "\" holds " + std::string(kind));
    std::optional<int> field = begin_value(kind);
    if (!field)
      return false;
    return fail("\"" + std::string(kKeys[*field]) + "\" cannot be " + std::string(kind));
  }

  bool fail(std::string what) {
    error_ = describe_at(text_, static_cast<size_t>(*furthest_ - text_.data()), what);
    return false;
  }

  std::string_view text_;
  const char** furthest_;
  Manifest record_;
  std::string error_;
  int depth_ = 0;  // 1 inside the top-level value, 2 inside the list of accent or auth_hosts
  bool top_is_object_ = false;
  std::bitset<kFieldCount> seen_;
  int pending_field_ = 0;
  int next_position_ = 0;
  int list_field_ = 0;
  size_t list_length_ = 0;
  size_t skip_depth_ = 0;  // open containers of the value being skipped
  bool skip_next_value_ = false;
};

}  // namespace

Result<Manifest> deserialize_manifest(std::string_view text) {
  // The parser skips a byte-order mark and stops at a NUL byte as if the text ended there; both
  // would let text around the value through, so they are refused first.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
    return Result<Manifest>::fail(describe_at(text, 0, "a byte-order mark"));
  if (size_t nul = text.find('\0'); nul != std::string_view::npos)
    return Result<Manifest>::fail(describe_at(text, nul, "a NUL byte"));

  try {
    const char* furthest = text.data();
    ManifestReader reader(text, &furthest);
    TrackingIterator first(text.data(), &furthest);
    TrackingIterator last(text.data() + text.size(), &furthest);
    if (!Json::sax_parse(first, last, &reader, Json::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false)) {
      return Result<Manifest>::fail(reader.error().empty() ? "invalid manifest" : reader.error());
    }
    return Result<Manifest>::ok(std::move(reader.record()));
  } catch (const std::bad_alloc&) {
    return Result<Manifest>::fail("the manifest is too large");
  }
}

std::optional<Manifest> load_manifest_file(const std::string& path) {
  try {
    std::optional<std::string> content = read_regular_file(path);
    if (!content || !is_valid_utf8(*content))
      return std::nullopt;
    Result<Manifest> manifest = deserialize_manifest(*content);
    if (!manifest)
      return std::nullopt;
    return std::move(manifest.value());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

Manifest resolve_manifest(const Environment& env) {
  if (std::optional<std::string> path = env.get ? env.get("APP_DESKTOP_MANIFEST") : std::nullopt) {
    if (std::optional<Manifest> manifest = load_manifest_file(*path))
      return std::move(*manifest);
  }
  if (std::optional<std::string> folder = executable_folder(env)) {
    if (std::optional<Manifest> manifest = load_manifest_file(join_path(*folder, "app.json")))
      return std::move(*manifest);
  }
  if (Result<Manifest> builtin = deserialize_manifest(builtin_manifest_text()))
    return std::move(builtin.value());
  return Manifest{};
}

std::optional<int> identify_manifest_key(std::string_view key) {
  for (int field = 0; field < kFieldCount; ++field) {
    if (kKeys[field] == key)
      return field;
  }
  return std::nullopt;
}

std::string manifest_default_name() {
  return "Velmora App";
}

std::string manifest_default_server() {
  return "http://127.0.0.1:3000";
}

std::string manifest_default_app_path() {
  return "/";
}

std::string manifest_default_bridge() {
  return "VelmoraAppDesktop";
}

}  // namespace shell
