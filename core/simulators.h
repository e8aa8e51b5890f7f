// Simulator devices: each keeps a whole file-system image in a folder named by its UDID. A device
// that is shut down can be handed back to the simulator tool, which erases or deletes it; this
// module never removes a device folder itself, and asks a fresh listing before every hand-over.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/scanner.h"

namespace druvo::simulators {

// The platform's developer-tool launcher; absent on Linux, where nothing is collected.
inline const std::filesystem::path XCRUN = "/usr/bin/xcrun";

struct Device {
  std::string udid;
  std::string name;
  std::string state;
  bool available = false;
};

// The simulator tool's device listing: runtimes in ascending identifier order, each with its
// devices in listed order.
struct Listing {
  std::vector<std::pair<std::string, std::vector<Device>>> runtimes;
};

// Device labels by device folder, filled by `collect` and read by `label`; never shrinks.
struct Labels {
  std::mutex mutex;
  std::map<std::filesystem::path, std::string> by_path;
};
Labels& LABELS();

// Runs `tool` (the launcher) with `args` and returns its standard output. Fails with the system's
// error text when it cannot start, with the first line of its standard error (or "simctl failed")
// when it fails, and when its output is not UTF-8.
Result<std::string> run(const std::vector<std::string>& args, const std::filesystem::path& tool = XCRUN);

// The devices the simulator tool lists.
Result<Listing> listing(const std::filesystem::path& tool = XCRUN);
// Parses the tool's JSON listing; a missing member or a value of the wrong type fails it whole.
Result<Listing> parse_listing(const std::string& json);

// Appends a `Simulator` target for every shut-down device with a real folder under `home`, and
// drops the device's cache folder from `targets` when it was already there. Adds nothing when
// there is no home or the listing fails.
void collect(std::vector<TargetDir>& targets);
void collect(std::vector<TargetDir>& targets, const std::optional<std::filesystem::path>& home,
             const std::filesystem::path& tool);

// "{device name} · {runtime}" for a collected device; otherwise the folder's name.
std::string label(const std::filesystem::path& device_dir);

// Erases (available) or deletes (unavailable) the device whose folder is `device_dir`, after
// checking that the folder is a device folder of `home` and that a fresh listing still shows the
// device shut down.
Status clean(const std::filesystem::path& device_dir);
Status clean(const std::filesystem::path& device_dir, const std::optional<std::filesystem::path>& home,
             const std::filesystem::path& tool);

// Whether the path has a component "CoreDevice" directly followed by "DeviceFS": the mounted
// file systems of connected devices, which discovery stays out of.
bool is_device_fs(const std::filesystem::path& path);

// "iOS 17.2" for com.apple.CoreSimulator.SimRuntime.iOS-17-2.
std::string runtime_label(std::string_view runtime_id);

// 36 characters, "-" at positions 8, 13, 18 and 23, hexadecimal digits elsewhere.
bool is_udid(std::string_view text);

// home/Library/Developer/CoreSimulator/Devices.
std::filesystem::path devices_folder(const std::filesystem::path& home);

}  // namespace druvo::simulators
