// A copy of the test-only product on a test machine, as its maker would
// install it: the bundle sealed as the maker's, registered with launch
// services among a PDF document's editors unless it lies in a trash.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simulator/machine/machine_builder.h"
#include "simulator/testing/test_machine.h"
#include "tests/e2e/third_product/ThirdProduct.h"

namespace quiltest {

inline std::string LayScriblaCopy(TestMachine& machine, const std::string& folder,
                                  bool registered) {
  const std::string app = folder + "/" + std::string(third_product::kAppName);
  machine.makeFolder(app + "/Contents/MacOS");
  machine.writeFile(app + "/Contents/Info.plist",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>CFBundleIdentifier</key><string>com.korvath.Scribla</string>"
                    "<key>CFBundleShortVersionString</key><string>3.1</string>"
                    "<key>CFBundleVersion</key><string>3.1.0</string>"
                    "<key>CFBundleDocumentTypes</key><array><dict>"
                    "<key>CFBundleTypeExtensions</key><array><string>pdf</string></array>"
                    "<key>CFBundleTypeMIMETypes</key><array><string>application/pdf</string></array>"
                    "<key>CFBundleTypeRole</key><string>Editor</string></dict></array>"
                    "</dict></plist>\n");
  machine.writeFile(app + "/Contents/MacOS/Scribla", "#!/bin/sh\n");
  EXPECT_TRUE(machine.builder().sealAsMakers(app));
  if (registered) {
    auto files = machine.builder().machine();
    EXPECT_TRUE(files && (*files)->launchServices().registerBundle(app));
  }
  return app;
}

}  // namespace quiltest
