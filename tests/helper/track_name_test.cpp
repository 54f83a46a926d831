// Which track names may become part of a path, a receipt pattern or a key.
#include <gtest/gtest.h>

#include <string>

#include "cleaner-helper/TrackName.h"

namespace {

TEST(TrackName, OnlyAPlainNameIsATrack) {
  const std::pair<std::string, bool> cases[] = {
      {"KX", true},   {"Trunk", true}, {"11.0", true},   {"Beta_2-rc", true},   {"", false},
      {".", false},   {"..", false},   {"../KX", false}, {"KX/Beta", false},    {"K X", false},
      {"KX*", false}, {"Kä", false},   {"KX\n", false},  {"(KX|Trunk)", false},
  };
  for (const auto& [track, plain] : cases) EXPECT_EQ(IsPlainTrackName(track), plain) << track;
}

}  // namespace
