// Readable labels for well-known cache locations and simulator devices, so that a list row says
// "Xcode DerivedData" or "iPhone 15 Pro simulator" instead of a bare folder name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace druvo::app::cache_names {

// The label of a well-known cache location, or nothing. Reads a simulator device's device.plist
// when the path lies inside a device folder; everything else is decided from the path text.
std::optional<std::string> cache_label(const std::filesystem::path& path);

// The device name a device.plist gives (the string after its "name" key, entities decoded), or
// nothing when a marker is missing or the name is empty.
std::optional<std::string> plist_device_name(std::string_view plist);

}  // namespace druvo::app::cache_names
