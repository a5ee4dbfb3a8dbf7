#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace shell {

// One text shared by reference count among handlers that the platform may call on any thread;
// the lock makes every read and every replacement whole. Holders copy the text out or replace it
// whole; nobody works on the text while holding the lock.
class SharedString {
 public:
  explicit SharedString(std::string text) : text_(std::move(text)) {}

  std::string get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

  void set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

using SharedStringRef = std::shared_ptr<SharedString>;

inline SharedStringRef make_shared_string(std::string text) {
  return std::make_shared<SharedString>(std::move(text));
}

}  // namespace shell
