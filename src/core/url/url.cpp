#include "core/url/url.h"

#include <cstddef>

#include "core/ascii.h"
#include "core/environment.h"
#include "core/url/host.h"
#include "core/url/percent_encoding.h"
#include "core/utf8.h"

namespace shell::url {

namespace {

constexpr int kEof = -1;

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") ||
         equals_ignoring_ascii_case(segment, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2)))
    return false;
  if (text.size() == 2)
    return true;
  char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// The first segment of a serialized list path ("/a/b" gives "a"); the path must not be empty.
std::string_view first_segment(std::string_view path) {
  size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? end : end - 1);
}

// Removes the last segment of the URL's list path, except a lone drive letter of a file URL.
void shorten_path(Url& url) {
  std::string& path = url.path;
  if (path.empty())
    return;
  if (url.scheme == "file" && path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(first_segment(path))) {
    return;
  }
  path.erase(path.rfind('/'));
}

bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// The basic URL parser's state machine over the prepared input. The pointer indexes bytes: every
// byte that steers the machine is ASCII, and the bytes of other code points are only copied or
// percent-encoded, which for well-formed UTF-8 gives the same result as working on code points.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

  std::optional<Url> run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    for (;;) {
      int c = pointer_ < size ? static_cast<unsigned char>(input_[pointer_]) : kEof;
      if (!step(c))
        return std::nullopt;
      if (pointer_ >= size)
        return std::move(url_);
      ++pointer_;
    }
  }

 private:
  bool special() const { return special_; }

  // True when the bytes after the pointer start with `prefix`.
  bool remaining_starts_with(char prefix) const {
    auto next = static_cast<size_t>(pointer_ + 1);
    return next < input_.size() && input_[next] == prefix;
  }

  std::string_view from_pointer() const { return input_.substr(static_cast<size_t>(pointer_)); }

  bool ends_segment(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  void start_query() {
    url_.query.emplace();
    state_ = State::kQuery;
  }

  void start_fragment() {
    url_.fragment.emplace();
    state_ = State::kFragment;
  }

  bool step(int c) {
    switch (state_) {
      case State::kSchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state_ = State::kScheme;
        } else {
          state_ = State::kNoScheme;
          --pointer_;
        }
        return true;

      case State::kScheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(c));
        } else if (c == ':') {
          set_scheme(std::move(buffer_));
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::kFile;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            state_ = State::kSpecialRelativeOrAuthority;
          } else if (special()) {
            state_ = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = State::kPathOrAuthority;
            ++pointer_;
          } else {
            url_.has_opaque_path = true;
            state_ = State::kOpaquePath;
          }
        } else {
          buffer_.clear();
          state_ = State::kNoScheme;
          pointer_ = -1;
        }
        return true;

      case State::kNoScheme:
        if (!base_ || (base_->has_opaque_path && c != '#'))
          return false;
        if (base_->has_opaque_path) {
          set_scheme(base_->scheme);
          url_.path = base_->path;
          url_.has_opaque_path = true;
          url_.query = base_->query;
          start_fragment();
        } else {
          state_ = base_->scheme == "file" ? State::kFile : State::kRelative;
          --pointer_;
        }
        return true;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state_ = State::kSpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = State::kRelative;
          --pointer_;
        }
        return true;

      case State::kPathOrAuthority:
        if (c == '/') {
          state_ = State::kAuthority;
        } else {
          state_ = State::kPath;
          --pointer_;
        }
        return true;

      case State::kRelative:
        set_scheme(base_->scheme);
        if (c == '/' || (special() && c == '\\')) {
          state_ = State::kRelativeSlash;
        } else {
          copy_authority_from_base();
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != kEof) {
            url_.query.reset();
            shorten_path(url_);
            state_ = State::kPath;
            --pointer_;
          }
        }
        return true;

      case State::kRelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = State::kAuthority;
        } else {
          copy_authority_from_base();
          state_ = State::kPath;
          --pointer_;
        }
        return true;

      case State::kSpecialAuthoritySlashes:
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/'))
          ++pointer_;
        else
          --pointer_;
        return true;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::kAuthority;
          --pointer_;
        }
        return true;

      // The authority and host states take their text straight from the input, from
      // section_start_ up to the pointer, instead of collecting it in the buffer.
      case State::kAuthority:
        if (section_start_ < 0)
          section_start_ = pointer_;
        if (c == '@') {
          std::string& first = password_token_seen_ ? url_.password : url_.username;
          if (at_sign_seen_)
            first += "%40";
          at_sign_seen_ = true;
          for (char byte : section()) {
            if (byte == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                                   std::string_view(&byte, 1), EncodeSet::kUserinfo);
          }
          section_start_ = pointer_ + 1;
        } else if (ends_segment(c)) {
          if (at_sign_seen_ && section().empty())
            return false;
          pointer_ = section_start_ - 1;
          state_ = State::kHost;
        }
        return true;

      case State::kHost:
        if (c == ':' && !inside_brackets_) {
          if (section().empty())
            return false;
          if (!take_host(section()))
            return false;
          state_ = State::kPort;
        } else if (ends_segment(c)) {
          std::string_view host = section();
          --pointer_;
          if (special() && host.empty())
            return false;
          if (!take_host(host))
            return false;
          state_ = State::kPathStart;
        } else if (c == '[') {
          inside_brackets_ = true;
        } else if (c == ']') {
          inside_brackets_ = false;
        }
        return true;

      case State::kPort:
        if (is_ascii_digit(c)) {
          port_value_ = port_value_ * 10 + (c - '0');
          if (port_value_ > 65535)
            return false;
          port_digits_seen_ = true;
        } else if (ends_segment(c)) {
          if (port_digits_seen_) {
            auto port = static_cast<std::uint16_t>(port_value_);
            if (port == default_port(url_.scheme))
              url_.port.reset();
            else
              url_.port = port;
          }
          state_ = State::kPathStart;
          --pointer_;
        } else {
          return false;
        }
        return true;

      case State::kFile:
        set_scheme("file");
        url_.host.emplace();
        if (c == '/' || c == '\\') {
          state_ = State::kFileSlash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != kEof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(from_pointer()))
              shorten_path(url_);
            else
              url_.path.clear();
            state_ = State::kPath;
            --pointer_;
          }
        } else {
          state_ = State::kPath;
          --pointer_;
        }
        return true;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::kFileHost;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(first_segment(base_->path))) {
              url_.path.push_back('/');
              url_.path.append(first_segment(base_->path));
            }
          }
          state_ = State::kPath;
          --pointer_;
        }
        return true;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // The buffer stays and becomes the first path segment.
            state_ = State::kPath;
          } else if (buffer_.empty()) {
            url_.host.emplace();
            state_ = State::kPathStart;
          } else {
            if (!take_host(buffer_))
              return false;
            buffer_.clear();
            if (url_.host == "localhost")
              url_.host.emplace();
            state_ = State::kPathStart;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return true;

      case State::kPathStart:
        if (special()) {
          state_ = State::kPath;
          if (c != '/' && c != '\\')
            --pointer_;
        } else if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          state_ = State::kPath;
          if (c != '/')
            --pointer_;
        }
        return true;

      case State::kPath:
        if (ends_segment(c)) {
          bool slash = c == '/' || (special() && c == '\\');
          if (is_double_dot_segment(buffer_)) {
            shorten_path(url_);
            if (!slash)
              url_.path.push_back('/');
          } else if (is_single_dot_segment(buffer_)) {
            if (!slash)
              url_.path.push_back('/');
          } else {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            url_.path.push_back('/');
            url_.path += buffer_;
          }
          buffer_.clear();
          if (c == '?')
            start_query();
          else if (c == '#')
            start_fragment();
        } else {
          append_percent_encoded(buffer_, take_run([this](char byte) {
                                   return ends_segment(static_cast<unsigned char>(byte));
                                 }),
                                 EncodeSet::kPath);
        }
        return true;

      case State::kOpaquePath:
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          append_percent_encoded(url_.path,
                                 take_run([](char byte) { return byte == '?' || byte == '#'; }),
                                 EncodeSet::kC0Control);
        }
        return true;

      case State::kQuery:
        if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          append_percent_encoded(*url_.query, take_run([](char byte) { return byte == '#'; }),
                                 special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        }
        return true;

      case State::kFragment:
        if (c != kEof)
          append_percent_encoded(*url_.fragment, take_run([](char) { return false; }),
                                 EncodeSet::kFragment);
        return true;
    }
    return false;
  }

  // The bytes from the pointer up to the first stop byte or the end. Leaves the pointer on the
  // last byte taken, so the states that encode byte by byte can take a whole run at once.
  template <typename IsStop>
  std::string_view take_run(IsStop is_stop) {
    auto start = static_cast<size_t>(pointer_);
    size_t end = start;
    while (end < input_.size() && !is_stop(input_[end]))
      ++end;
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return input_.substr(start, end - start);
  }

  // The input from section_start_ up to the pointer.
  std::string_view section() const {
    return input_.substr(static_cast<size_t>(section_start_),
                         static_cast<size_t>(pointer_ - section_start_));
  }

  bool take_host(std::string_view text) {
    std::optional<std::string> host = parse_host(text, !special());
    if (!host)
      return false;
    url_.host = std::move(*host);
    return true;
  }

  std::string_view input_;
  const Url* base_;
  Url url_;
  bool special_ = false;
  State state_ = State::kSchemeStart;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  std::ptrdiff_t section_start_ = -1;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool port_digits_seen_ = false;
  std::uint32_t port_value_ = 0;
};

void append_port(std::string& out, const std::optional<std::uint16_t>& port) {
  if (port) {
    out.push_back(':');
    out += std::to_string(*port);
  }
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  if (scheme == "ftp")
    return 21;
  return std::nullopt;
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  std::string repaired;
  if (!is_ascii(input) && !is_valid_utf8(input)) {
    repaired = to_well_formed_utf8(input);
    input = repaired;
  }
  while (!input.empty() && is_c0_control_or_space(input.front()))
    input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back()))
    input.remove_suffix(1);
  std::string without_tabs;
  for (char c : input) {
    if (is_tab_or_newline(c)) {
      without_tabs.reserve(input.size());
      for (char kept : input) {
        if (!is_tab_or_newline(kept))
          without_tabs.push_back(kept);
      }
      input = without_tabs;
      break;
    }
  }
  return Parser(input, base).run();
}

std::string Url::href() const {
  std::string out;
  out.reserve(scheme.size() + path.size() + (host ? host->size() + 16 : 0) +
              (query ? query->size() + 1 : 0) + (fragment ? fragment->size() + 1 : 0) + 8);
  out += scheme;
  out.push_back(':');
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out.push_back(':');
        out += password;
      }
      out.push_back('@');
    }
    out += *host;
    append_port(out, port);
  } else if (!has_opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Keeps a path that starts with an empty segment from reading as a host when parsed again.
    out += "/.";
  }
  out += path;
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    std::optional<Url> inner = parse(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https"))
      return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or("");
    append_port(out, port);
    return out;
  }
  return "null";
}

}  // namespace shell::url
