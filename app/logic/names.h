// The short names the application shows instead of bare artifact paths: the owning project's
// folder, a cache label or a device name, made unique where two targets would read the same.
// Plain text with no Qt: the logic names a clean's items and output lines with them, and the
// pages show the same names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/scanner.h"
#include "core/timestamp.h"

namespace druvo::app::names {

// The path for showing under a title: "~/..." inside the home directory, else the whole path.
std::string display_path(const std::filesystem::path& path);

// The short name of one target, before names that collide are told apart.
std::string project_name(const TargetDir& target);

// One name per target, in order; names that several targets share get the folder that tells
// them apart ("work/app", "uv cache (.cache)") where one can be found.
std::vector<std::string> display_names(const std::vector<TargetDir>& targets);

// How long ago `time` was: "now" for a future time, "today", "1d ago", "{n}d ago".
std::string age_short(Timestamp time, Timestamp now = Timestamp::now());

}  // namespace druvo::app::names
