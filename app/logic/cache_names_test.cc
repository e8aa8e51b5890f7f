#include "app/logic/cache_names.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace druvo::app::cache_names {
namespace {

using druvo::testing::TempDir;
using druvo::testing::write_file;

TEST(CacheLabel, TableRowsMatchOnTheTextSuffix) {
  struct Case {
    const char* path;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {"/Users/me/Library/Developer/Xcode/DerivedData", "Xcode DerivedData"},
      {"/Users/me/Library/Caches/Homebrew", "Homebrew downloads"},
      {"/Users/me/Library/Caches/Homebrew-old", std::nullopt},
      {"/Users/me/myLibrary/Caches/pip", "pip cache"},  // no component boundary required
      {"/home/me/.cache/uv", "uv cache"},
      {"/opt/var/homebrew/cache", "Homebrew downloads"},
      {"/home/me/.cargo/registry", "Cargo registry"},
      {"/home/me/.pnpm-store", "pnpm store"},
      // The XDG homes of the Library/Caches rows carry the same labels.
      {"/home/me/.cache/pip", "pip cache"},
      {"/home/me/.cache/go-build", "Go build cache"},
      {"/home/me/.cache/ms-playwright", "Playwright browsers"},
      {"/home/me/.cache/Homebrew", "Homebrew downloads"},
      {"/home/me/.cache/unknown-tool", std::nullopt},
      // Shared caches of other tool chains, also where the environment moved them.
      {"/home/me/.m2/repository", "Maven repository"},
      {"/home/me/go/pkg/mod", "Go modules"},
      {"/srv/gopath/pkg/mod", "Go modules"},
      {"/home/me/go/pkg/modx", std::nullopt},
      {"/home/me/.cache/bazel", "Bazel output bases"},
      {"/home/me/.cache/ccache", "ccache"},
      {"/home/me/.ccache", "ccache"},
      {"/home/me/.nuget/packages", "NuGet packages"},
      {"/home/me/.cabal/packages", "Cabal packages"},
      {"/home/me/.cache/zig", "Zig cache"},
      {"/home/me/.cache/electron", "Electron downloads"},
      {"/home/me/.cache/Cypress", "Cypress binaries"},
      {"/home/me/.cache/puppeteer", "Puppeteer browsers"},
      // Model hubs, JVM resolvers, editors and Linux tool chains, after every row above.
      {"/home/me/.cache/huggingface/hub", "Hugging Face models"},
      {"/home/me/.cache/torch/hub", "PyTorch hub"},
      {"/home/me/.cache/pypoetry/cache", "Poetry cache"},
      {"/home/me/.cache/pypoetry/artifacts", "Poetry artifacts"},
      {"/home/me/.cache/pre-commit", "pre-commit environments"},
      {"/home/me/.cache/coursier", "Coursier cache"},
      {"/home/me/.ivy2/cache", "Ivy cache"},
      {"/home/me/.konan/cache", "Kotlin/Native cache"},
      {"/home/me/.cache/bazelisk", "Bazelisk downloads"},
      {"/home/me/.cache/vscode-cpptools", "C/C++ extension headers"},
      {"/home/me/.cache/node/corepack", "Corepack packages"},
      {"/home/me/.android/cache", "Android SDK downloads"},
      {"/home/me/.cache/JetBrains/PyCharm2024.3", "PyCharm2024.3 caches"},
  };
  for (const Case& c : cases) EXPECT_EQ(cache_label(c.path), c.label) << c.path;
}

TEST(CacheLabel, DeviceSupportAndUpdaterCaches) {
  EXPECT_EQ(cache_label("/Users/me/Library/Developer/Xcode/iOS DeviceSupport"), "Xcode iOS DeviceSupport");
  // The parent must be the Xcode folder, compared by components.
  EXPECT_EQ(cache_label("/Users/me/Library/Developer/XcodeX/iOS DeviceSupport"), std::nullopt);
  EXPECT_EQ(cache_label("/Users/me/Library/Caches/com.example.app.ShipIt"), "com.example.app updater cache");
  EXPECT_EQ(cache_label("/x/\xff.ShipIt"), std::nullopt);
}

TEST(CacheLabel, SimulatorDeviceNamesComeFromDevicePlist) {
  TempDir tmp;
  auto devices = tmp / "Library/Developer/CoreSimulator/Devices";
  const char* udid = "0A1B2C3D-1111-2222-3333-444455556666";
  write_file(devices / udid / "device.plist",
             "<plist><dict><key>UDID</key><string>x</string>"
             "<key>name</key>\n  <string>  Tom &amp; Jerry &lt;Pro&gt; </string></dict></plist>");
  EXPECT_EQ(cache_label(devices / udid), "Tom & Jerry <Pro> simulator");
  // A folder inside the device is labelled as the device.
  EXPECT_EQ(cache_label(devices / udid / "data" / "Library"), "Tom & Jerry <Pro> simulator");

  const char* bare = "FFEE0000-1111-2222-3333-444455556666";
  write_file(devices / bare / "device.plist", "<plist><dict><key>UDID</key><string>x</string></dict></plist>");
  EXPECT_EQ(cache_label(devices / bare), "Simulator FFEE0000");
  // Without a plist, or without dashes in the folder name.
  EXPECT_EQ(cache_label(devices / "NODASHES"), "Simulator NODASHES");
}

TEST(PlistDeviceName, MarkersAndEntities) {
  EXPECT_EQ(plist_device_name("<key>name</key><string>iPhone 15 Pro</string>"), "iPhone 15 Pro");
  EXPECT_EQ(plist_device_name("<key>name</key><string>a &amp;lt; b</string>"), "a &lt; b");
  EXPECT_EQ(plist_device_name("<key>name</key><string>  </string>"), std::nullopt);
  // White space is trimmed at both ends whatever its kind, and kept inside the name.
  EXPECT_EQ(plist_device_name("<key>name</key><string>\t\u00a0iPad\u00a0Air\u3000\n</string>"),
            "iPad\u00a0Air");
  EXPECT_EQ(plist_device_name("<key>name</key><string>\u2028\u202f</string>"), std::nullopt);
  EXPECT_EQ(plist_device_name("<key>name</key><string>open"), std::nullopt);
  // The string must come before a second name key.
  EXPECT_EQ(plist_device_name("<key>name</key><key>name</key><string>late</string>"), std::nullopt);
  EXPECT_EQ(plist_device_name("<string>no key</string>"), std::nullopt);
}

}  // namespace
}  // namespace druvo::app::cache_names
