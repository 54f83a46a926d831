// The runs a machine keeps, for "--journal-list": each with what it
// removed, when, and how much its quarantine holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/result.h"

namespace journal {

struct RunSummary {
  std::string id;
  std::int64_t started;  // seconds since 1970-01-01 00:00:00 UTC
  std::vector<std::string> copies;
  std::uint64_t bytes;  // every file the run's quarantine holds, its journal included
  bool operator==(const RunSummary&) const = default;
};

// Oldest first. A run whose journal cannot be read is left out.
platform::Result<std::vector<RunSummary>> ListRuns(platform::FileSystem& files);

// What the folders of the run `runId` hold, in bytes.
platform::Result<std::uint64_t> RunBytes(platform::FileSystem& files, std::string_view runId);

}  // namespace journal
