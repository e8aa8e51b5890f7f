// Rust target folders and the targets discovery adds at fixed places.
#pragma once

#include <filesystem>
#include <vector>

#include "core/scanner.h"

namespace druvo::roots {

// Whether `dir` looks like a Cargo target folder: it holds a "debug" or "release" folder, or both
// a CACHEDIR.TAG and a .rustc_info.json file. Links are followed; the tag is not read.
bool is_cargo_target(const std::filesystem::path& dir);

// Appends a target of `kind` for `path`, size 0, its modification time read following links (the
// epoch when unreadable).
void push_dir(std::vector<TargetDir>& targets, const std::filesystem::path& path, TargetKind kind);

}  // namespace druvo::roots
