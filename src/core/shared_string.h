#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace shell {

// One text behind one mutex, shared by reference count. Holders copy the text out or replace it
// whole; nobody works on the text while holding the lock. (A C++ mutex cannot be poisoned, so a
// holder that failed earlier never makes the slot unusable.)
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
