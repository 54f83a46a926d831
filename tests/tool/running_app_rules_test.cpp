// What each name a running check meets says to the person, by product.
#include <gtest/gtest.h>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RunningAppRules.h"

namespace {

constexpr const char* kEditor = "com.korvath.Quillar.Pro";
constexpr const char* kViewer = "com.korvath.Perusa";
constexpr const char* kEditorRunning =
    "Korvath Quillar is running. Please close the application for all users and retry.";
constexpr const char* kRefinexRunning =
    "Quillar Refinex is running. Please close the application for all users and retry.";
constexpr const char* kInSafari =
    "Korvath Quillar or Perusa is running within a Safari window. Please quit Safari and retry.";
constexpr const char* kManagerRunning =
    "Korvath Application Manager is running. Please close the application and retry.";
constexpr const char* kViewerRunning =
    "Korvath Quillar Perusa is running. Please close the application for all users and retry.";

TEST(RunningAppRulesTest, EachNameGivesItsProductsMessage) {
  const struct Case {
    const char* identifier;
    const char* name;
    const char* message;  // none: passed over
  } cases[] = {
      {kEditor, "Quillar", kEditorRunning},
      {kEditor, "Quillar Pro KX", kEditorRunning},
      {kEditor, "quillar", kManagerRunning},
      {kEditor, "Refinex", kRefinexRunning},
      {kEditor, "Refinex 2", kManagerRunning},
      {kEditor, "KorvathPDFViewer", kInSafari},
      {kEditor, "Korvath Application Manager", kManagerRunning},
      {kEditor, "Korvath Quillar Pro", kManagerRunning},
      {kViewer, "Quillar Perusa", kViewerRunning},
      {kViewer, "Korvath Perusa", kViewerRunning},
      {kViewer, "KorvathPDFViewer Plug-in", kInSafari},
      {kViewer, "Refinex", nullptr},
      {kViewer, "Korvath Application Manager", nullptr},
      // Any other name in a viewer check is a copy of the viewer that runs
      // under another name: it must be closed, so the check can end.
      {kViewer, "Perusa Reader", kViewerRunning},
      {"com.example.other", "Korvath Perusa", kViewerRunning},
  };
  for (const Case& test : cases) {
    const auto message = RunningApplicationMessage(test.identifier, test.name);
    if (test.message) {
      ASSERT_TRUE(message) << test.identifier << " / " << test.name;
      EXPECT_STREQ(message->source, test.message) << test.identifier << " / " << test.name;
    } else {
      EXPECT_FALSE(message) << test.identifier << " / " << test.name;
    }
  }
}

}  // namespace
