/*
 * Checks the simulator module against a temporary home and a shell script that plays the launcher,
 * so no real device is touched. The text helpers and the parser are tested directly with tables of
 * inputs. The collect and clean tests build a `SimWorld`, lay out device folders, write the
 * listing the script is to print, and then pass the world's home and tool to the call. What the
 * module asked of the tool is read back from the script's log, which shows both the order of the
 * calls and that a refused device was never erased or deleted.
 */
#include "core/simulators.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"

namespace druvo::simulators {
namespace {

namespace fs = std::filesystem;
using testing::make_tree;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A and B differ only in letter case, so a test that lists both also shows that identifiers are
// matched exactly.
const std::string A = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";
const std::string B = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";  // lower case is well formed too
const std::string C = "11111111-2222-3333-4444-555555555555";

// The values are pasted into the JSON without escaping, so they must hold no quotes or
// backslashes. The extra `deviceTypeIdentifier` shows that members the parser does not know are
// ignored.
std::string device(const std::string& udid, const std::string& name, const std::string& state,
                   bool available) {
  return R"({"udid": ")" + udid + R"(", "name": ")" + name + R"(", "state": ")" + state +
         R"(", "isAvailable": )" + (available ? "true" : "false") + R"(, "deviceTypeIdentifier": "x"})";
}

// A home with a devices folder and a stand-in simulator tool that logs its arguments, prints a
// listing for "list", and for erase/delete prints what `action.err` holds and exits with
// `action.status`.
struct SimWorld {
  TempDir dir{"sim"};
  fs::path home() const { return dir / "home"; }
  fs::path devices() const { return devices_folder(home()); }
  fs::path tool() const { return dir / "bin/xcrun"; }

  // The launcher's first argument is "simctl", so the script finds the verb in `$2`. Until
  // `action` is called its two files are missing; the script then prints nothing and exits with 0,
  // so erase and delete succeed by default. In the `cat` line `>&2` must come before
  // `2>/dev/null`: the other way round the error text itself would be thrown away.
  SimWorld() {
    fs::create_directories(devices());
    write_file(tool(), "#!/bin/sh\nd='" + dir.path().string() +
                           "'\nprintf '%s\\n' \"$*\" >> \"$d/log\"\n"
                           "if [ \"$2\" = list ]; then cat \"$d/listing.json\"; exit 0; fi\n"
                           "cat \"$d/action.err\" >&2 2>/dev/null\n"
                           "exit $(cat \"$d/action.status\" 2>/dev/null || echo 0)\n");
    ::chmod(tool().c_str(), 0755);
  }
  // The script reads this file at every run, so a test can change the listing between two calls.
  void listing(const std::string& json) { write_file(dir / "listing.json", json); }
  void action(int status, const std::string& err) {
    write_file(dir / "action.status", std::to_string(status));
    write_file(dir / "action.err", err);
  }
  // Empty when the tool was never started, since the script creates the log on its first run.
  std::string log() const { return fs::exists(dir / "log") ? read_file(dir / "log") : ""; }
};

// "x.visionOS--1" splits into "visionOS", an empty piece and "1"; the empty piece is no number and
// ends the version, so the rest is joined again as "-1". The plus sign of "+17" is accepted and
// kept. The two values around the 32-bit limit print alike because a lone suffix and a lone
// version are both set off by one space.
TEST(RuntimeLabel, Forms) {
  struct Case {
    const char* id;
    const char* label;
  } cases[] = {
      {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", "iOS 17.2"},
      {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0", "watchOS 10.0"},
      {"com.apple.CoreSimulator.SimRuntime.tvOS-17-0-beta", "tvOS 17.0 beta"},
      {"com.apple.CoreSimulator.SimRuntime.xrOS", "xrOS"},
      {"iOS-+17-4", "iOS +17.4"},
      {"x.iOS-17-beta-2", "iOS 17 beta-2"},
      {"x.iOS-4294967296", "iOS 4294967296"},  // too big for 32 bits: a suffix, not a version
      {"x.iOS-4294967295", "iOS 4294967295"},
      {"x.visionOS--1", "visionOS -1"},
      {"noseparators", "noseparators"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(runtime_label(c.id), c.label) << c.id;
}

TEST(IsUdid, ShapeOfTheIdentifier) {
  EXPECT_TRUE(is_udid(A));
  EXPECT_TRUE(is_udid(B));
  EXPECT_FALSE(is_udid(A.substr(1)));
  EXPECT_FALSE(is_udid(A + "0"));
  // Still 36 characters, but the first dash sits at position 9 instead of 8.
  EXPECT_FALSE(is_udid("0A1B2C3D4-E5F-6789-ABCD-EF0123456789"));
  EXPECT_FALSE(is_udid("0A1B2C3D-4E5F-6789-ABCD-EF012345678G"));
  // A dash at position 34, where a hexadecimal digit belongs.
  EXPECT_FALSE(is_udid("0A1B2C3D-4E5F-6789-ABCD-EF01234567-9"));
}

TEST(IsDeviceFs, ComponentsMustFollowEachOther) {
  EXPECT_TRUE(is_device_fs("/x/CoreDevice/DeviceFS/y"));
  EXPECT_TRUE(is_device_fs("/x/CoreDevice/DeviceFS"));
  EXPECT_FALSE(is_device_fs("/x/CoreDevice/other/DeviceFS"));
  EXPECT_FALSE(is_device_fs("/x/DeviceFS/CoreDevice"));
  // One component that merely contains both names; a search in the plain path text could not tell
  // these apart.
  EXPECT_FALSE(is_device_fs("/x/CoreDeviceDeviceFS"));
}

TEST(ParseListing, MembersAndTypesAreRequired) {
  Result<Listing> ok =
      parse_listing(R"({"devices": {"r.iOS-17": [)" + device(A, "P", "Shutdown", true) + R"(],
      "a.tvOS-1": [], "m.watchOS-10": [)" +
                    device(B, "W", "Booted", false) + R"(]}, "other": 1})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  ASSERT_EQ(ok->runtimes.size(), 3u);
  EXPECT_EQ(ok->runtimes[0].first, "a.tvOS-1");  // byte order of identifiers
  EXPECT_EQ(ok->runtimes[1].first, "m.watchOS-10");
  EXPECT_EQ(ok->runtimes[1].second[0].state, "Booted");
  EXPECT_FALSE(ok->runtimes[1].second[0].available);
  EXPECT_EQ(ok->runtimes[2].second[0].udid, A);

  // Apart from the broken or empty texts, each entry is valid JSON with one thing wrong: a member
  // missing, or a value of another type at the level of the device, the runtime, `devices` or the
  // whole document.
  const char* bad[] = {
      R"({"devices": {"r": [{"udid": "u", "name": "n", "state": "Shutdown"}]}})",
      R"({"devices": {"r": [{"udid": "u", "name": "n", "state": "Shutdown", "isAvailable": "true"}]}})",
      R"({"devices": {"r": [{"udid": 5, "name": "n", "state": "Shutdown", "isAvailable": true}]}})",
      R"({"devices": {"r": {"udid": "u"}}})",
      R"({"devices": [], "x": 1})",
      R"({"runtimes": {}})",
      R"({"devices": {"r": [)",
      R"([1, 2])",
      "",
  };
  for (const char* text : bad) {
    Result<Listing> r = parse_listing(text);
    EXPECT_FALSE(r.ok()) << text;
    if (!r.ok()) {
      EXPECT_FALSE(r.error().empty()) << text;
    }
  }
}

TEST(SimctlRun, ErrorsFromTheTool) {
  TempDir t;
  // Each call overwrites the same file, so a script must be run before the next one is written.
  auto script = [&](const std::string& body) {
    fs::path p = t / "tool";
    write_file(p, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0755);
    return p;
  };
  EXPECT_EQ(
      run({"simctl", "list", "devices", "-j"}, script("printf 'first\\r\\nsecond\\n' >&2; exit 1")).error(),
      "first");
  // The first line is empty, and the second is not used in its place.
  EXPECT_EQ(run({"simctl", "erase", "x"}, script("printf '\\nsecond\\n' >&2; exit 1")).error(),
            "simctl failed");
  EXPECT_EQ(run({"simctl", "erase", "x"}, script("exit 2")).error(), "simctl failed");
  // A tool ended by a signal counts as failed too, and its message keeps its spaces.
  EXPECT_EQ(run({"simctl", "erase", "x"}, script("echo '  spaced ' >&2; kill -9 $$")).error(), "  spaced ");
  // Octal 377 is the byte 0xFF, which stands third and so has index 2.
  EXPECT_EQ(run({"simctl", "list", "devices", "-j"}, script("printf 'ab\\377c'")).error(),
            "invalid utf-8 sequence from index 2");
  // The script prints each argument followed by a comma, so the result shows that they arrive
  // separately and in order.
  Result<std::string> fine = run({"simctl", "a", "b", "c"}, script("printf '%s,' \"$@\""));
  ASSERT_TRUE(fine.ok()) << fine.error();
  EXPECT_EQ(*fine, "simctl,a,b,c,");
  EXPECT_EQ(run({"simctl", "list", "devices", "-j"}, t / "missing").error(),
            "No such file or directory (os error 2)");
}

TEST(SimulatorCollect, OnlyShutDownDevicesWithRealFolders) {
  SimWorld w;
  std::string booted = "22222222-2222-3333-4444-555555555555";
  std::string no_folder = "33333333-2222-3333-4444-555555555555";
  std::string linked = "44444444-2222-3333-4444-555555555555";
  // One digit short in the last group, 35 characters in all; its folder exists, so only the shape
  // keeps it out.
  std::string malformed = "55555555-2222-3333-4444-55555555555";
  make_tree(w.devices(),
            {A + "/data/", B + "/", C + "/", booted + "/", malformed + "/", "real/", linked + " -> real"});
  w.listing(R"({"devices": {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0": [)" +
            device(C, "Apple Watch Series 9", "Shutdown", true) +
            "], \"com.apple.CoreSimulator.SimRuntime.iOS-17-2\": [" +
            device(A, "iPhone 15", "Shutdown", true) + "," + device(booted, "Booted one", "Booted", true) +
            "," + device(no_folder, "Gone", "Shutdown", true) + "," +
            device(linked, "Linked", "Shutdown", true) + "," + device(malformed, "Bad", "Shutdown", true) +
            "," + device(B, "Old iPad", "Shutdown", false) + "]}}");
  std::vector<TargetDir> targets = {
      TargetDir{w.devices() / A / "data/Library/Caches", Timestamp{5, 0}, 0, TargetKind::Cache},
      TargetDir{w.home() / ".cache/yarn", Timestamp{6, 0}, 0, TargetKind::Cache},
  };
  collect(targets, w.home(), w.tool());
  // The yarn cache stays, A, B and C are added, and the cache folder inside A is dropped.
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0].path, w.home() / ".cache/yarn");
  EXPECT_EQ(targets[1], (TargetDir{w.devices() / A, Timestamp::epoch(), 0, TargetKind::Simulator}));
  EXPECT_EQ(targets[2].path, w.devices() / B);
  // C comes last although the text lists its runtime first, because the iOS identifier sorts
  // before the watchOS one.
  EXPECT_EQ(targets[3].path, w.devices() / C);
  EXPECT_EQ(label(w.devices() / A), "iPhone 15 \u00B7 iOS 17.2");
  // The trailing slash still finds the label stored for the folder without it.
  EXPECT_EQ(label(w.devices() / C / ""), "Apple Watch Series 9 \u00B7 watchOS 10.0");
  EXPECT_EQ(label(w.devices() / booted), booted);
  EXPECT_EQ(label("/"), "");
  // One listing serves all devices, and `label` does not start the tool.
  EXPECT_EQ(w.log(), "simctl list devices -j\n");
}

TEST(SimulatorCollect, NothingWhenTheListingFailsOrThereIsNoHome) {
  SimWorld w;
  make_tree(w.devices(), {A + "/"});
  // The second device lacks `isAvailable`, which fails the whole listing, so the well-formed A is
  // not offered either.
  w.listing(R"({"devices": {"r": [)" + device(A, "P", "Shutdown", true) + R"(, {"udid": ")" + C +
            R"(", "name": "Q", "state": "Shutdown"}]}})");
  std::vector<TargetDir> targets;
  collect(targets, w.home(), w.tool());
  EXPECT_TRUE(targets.empty());
  w.listing(R"({"devices": {"r": [)" + device(A, "P", "Shutdown", true));  // truncated
  collect(targets, w.home(), w.tool());
  EXPECT_TRUE(targets.empty());
  w.listing(R"({"devices": {"r": [)" + device(A, "P", "Shutdown", true) + "]}}");
  collect(targets, std::nullopt, w.tool());
  EXPECT_TRUE(targets.empty());
  collect(targets, w.home(), w.dir / "no-such-tool");
  EXPECT_TRUE(targets.empty());
  collect(targets, w.home(), w.tool());
  EXPECT_EQ(targets.size(), 1u);  // control: the same world with a good listing
}

TEST(SimulatorClean, ErasesAvailableAndDeletesUnavailableDevices) {
  SimWorld w;
  make_tree(w.devices(), {A + "/data/", B + "/"});
  w.listing(R"({"devices": {"r.iOS-17-2": [)" + device(A, "P", "Shutdown", true) + "," +
            device(B, "Q", "Shutdown", false) + "]}}");
  Status a = clean(w.devices() / A, w.home(), w.tool());
  EXPECT_TRUE(a.ok()) << a.error();
  Status b = clean(w.devices() / B, w.home(), w.tool());
  EXPECT_TRUE(b.ok()) << b.error();
  // Every clean fetches its own listing right before it acts. B is deleted rather than A erased,
  // although A is listed first and differs only in case.
  EXPECT_EQ(w.log(), "simctl list devices -j\nsimctl erase " + A +
                         "\nsimctl list devices -j\nsimctl delete " + B + "\n");
  EXPECT_TRUE(fs::exists(w.devices() / A / "data"));  // the folder is the tool's to reclaim
}

TEST(SimulatorClean, RefusesWhatIsNotAListedShutDownDevice) {
  SimWorld w;
  std::string booted = "22222222-2222-3333-4444-555555555555";
  std::string unlisted = "33333333-2222-3333-4444-555555555555";
  std::string linked = "44444444-2222-3333-4444-555555555555";
  // The linked device is listed and shut down, so nothing but the link check can refuse it.
  make_tree(w.devices(), {A + "/", booted + "/", unlisted + "/", "real/", linked + " -> real", "short/"});
  make_tree(w.dir.path(), {"elsewhere/" + A + "/"});
  w.listing(R"({"devices": {"r": [)" + device(A, "P", "Shutdown", true) + "," +
            device(booted, "B", "Booted", true) + "," + device(linked, "L", "Shutdown", true) + "]}}");
  struct Case {
    fs::path path;
    std::optional<fs::path> home;
    std::string message;
  } cases[] = {
      {w.devices() / A, std::nullopt, "simulator home unavailable"},
      {"/", w.home(), "missing simulator UDID"},
      {w.devices() / "\xFF", w.home(), "missing simulator UDID"},
      {w.dir / "elsewhere" / A, w.home(), "invalid simulator path"},
      {w.devices() / "short", w.home(), "invalid simulator path"},
      {w.devices() / A.substr(1), w.home(), "invalid simulator path"},
      {w.devices() / linked, w.home(), "invalid simulator path"},
      {w.devices() / unlisted, w.home(), "simulator no longer listed"},
      {w.devices() / booted, w.home(), "simulator is no longer Shutdown"},
  };
  // The exact message shows which check refused. The first seven cases fail before the tool is
  // started; the last two need the listing.
  for (const Case& c : cases) EXPECT_EQ(clean(c.path, c.home, w.tool()).error(), c.message) << c.path;
  EXPECT_EQ(w.log().find("erase"), std::string::npos);
  EXPECT_EQ(w.log().find("delete"), std::string::npos);
}

TEST(SimulatorClean, LinkedDevicesFolderIsRefused) {
  SimWorld w;
  fs::path real = w.dir / "real-devices";
  make_tree(real, {A + "/"});
  // `remove` works because the folder is still empty, and it has to go before a link can take its
  // name.
  fs::remove(w.devices());
  fs::create_symlink(real, w.devices());
  w.listing(R"({"devices": {"r": [)" + device(A, "P", "Shutdown", true) + "]}}");
  EXPECT_EQ(clean(w.devices() / A, w.home(), w.tool()).error(), "invalid simulator path");
}

TEST(SimulatorClean, ToolFailuresAreReported) {
  SimWorld w;
  make_tree(w.devices(), {A + "/"});
  w.listing(R"({"devices": {"r": [)" + device(A, "P", "Shutdown", true) + "]}}");
  // Listing still works, since the script answers "list" before it reads the status; only the
  // erase fails.
  w.action(1, "");
  EXPECT_EQ(clean(w.devices() / A, w.home(), w.tool()).error(), "simctl failed");
  w.action(1, "Unable to erase: device busy\nmore\n");
  EXPECT_EQ(clean(w.devices() / A, w.home(), w.tool()).error(), "Unable to erase: device busy");
  w.listing("not json");
  // The text comes from the JSON parser, so just the failure is checked.
  EXPECT_FALSE(clean(w.devices() / A, w.home(), w.tool()).ok());
}

// Covers the overloads that take neither home nor tool. The device folder is created so that the
// path checks pass and the error can come from starting the missing launcher; where the launcher
// exists the test is skipped.
TEST(SimulatorClean, DefaultToolIsAbsentOnThisSystem) {
  testing::TempDir h;
  testing::ScopedEnv home("HOME", h.path().string());
  fs::create_directories(devices_folder(h.path()) / A);
  if (fs::exists(XCRUN)) GTEST_SKIP() << "this machine has " << XCRUN;
  EXPECT_EQ(clean(devices_folder(h.path()) / A).error(), "No such file or directory (os error 2)");
  std::vector<TargetDir> targets;
  collect(targets);
  EXPECT_TRUE(targets.empty());
}

}  // namespace
}  // namespace druvo::simulators
