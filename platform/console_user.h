// The user at the console (SCDynamicStoreCopyConsoleUser).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ConsoleUser {
  std::string name;
  std::uint32_t uid;
  std::uint32_t gid;
};

class DynamicStoreSession {
 public:
  // None when the store cannot be reached.
  static std::optional<DynamicStoreSession> open(std::string_view sessionName);
  // None when nobody is at the console.
  std::optional<ConsoleUser> copyConsoleUser() const;

 private:
  explicit DynamicStoreSession(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace platform
