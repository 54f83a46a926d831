// The user at the console (SCDynamicStoreCopyConsoleUser).
#pragma once

#include <cstdint>
#include <memory>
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
  virtual ~DynamicStoreSession() = default;
  // None when nobody is at the console.
  virtual std::optional<ConsoleUser> copyConsoleUser() const = 0;
};

class DynamicStore {
 public:
  virtual ~DynamicStore() = default;
  // None when the store cannot be reached.
  virtual std::unique_ptr<DynamicStoreSession> openSession(std::string_view sessionName) = 0;
};

}  // namespace platform
