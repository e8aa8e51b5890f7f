// Installed Rust toolchains that nothing pins. A toolchain is pinned, and never offered, when it
// is rustup's default, a directory override, or named by a project's toolchain file in the scan
// roots; when the default cannot be read, nothing is offered. Removal goes through rustup only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace druvo::toolchains {

// $CARGO_HOME when set and not empty, else home/.cargo; nothing without either.
std::optional<std::filesystem::path> cargo_home();
// $RUSTUP_HOME when set and not empty, else home/.rustup; the empty path without either.
std::filesystem::path rustup_home();

// The installed toolchains under rustup_home() that nothing pins, in listing order.
std::vector<std::filesystem::path> removable(const std::vector<std::filesystem::path>& scan_dirs,
                                             std::size_t max_depth);
// Folders below a scan root that the search for pins never enters (given the root's index and
// the folder's path as the search built it): those the user excluded, mount points.
using PassOver = std::function<bool(std::size_t root, const std::filesystem::path& dir)>;

// The same for a given rustup home.
std::vector<std::filesystem::path> removable_in(const std::filesystem::path& rustup_home,
                                                const std::vector<std::filesystem::path>& scan_dirs,
                                                std::size_t max_depth, const PassOver& pass_over = {});

// Whether the toolchain folder's name is a pin or starts with one followed by "-" or "." ("1.75"
// covers "1.75.0-x86_64-unknown-linux-gnu", not "1.76"). Names and pins are also compared with
// the host triple added, as rustup completes them: a folder "stable" is pinned by the pin
// "stable-{host}". A name that is not UTF-8 counts as pinned.
bool is_pinned(const std::filesystem::path& toolchain_dir, const std::set<std::string>& pins);

// One entry met by the pin search.
struct PinEntry {
  std::filesystem::path path;
  std::size_t depth = 0;  // the root is 0
  bool is_dir = false;
  bool through_link = false;  // reached by following a symbolic link
};
// Whether the pin search neither yields nor enters the entry: folders below the root that were
// reached through a link, are hidden, or are big build folders ("dist", "build", "target",
// "node_modules").
bool skip_for_pins(const PinEntry& entry);

// The pin of a project toolchain file's text: [toolchain] channel when it is TOML, else its first
// non-empty line unless that is a comment. Nothing for text that is not UTF-8.
std::optional<std::string> pin_in_text(std::string_view text);

// The pins of rustup's settings file: the default toolchain and every override's value; nothing
// when the text is no usable settings file (no string default among them).
std::optional<std::set<std::string>> settings_pins(std::string_view text);

// The toolchain a project folder pins through rust-toolchain.toml ([toolchain] channel) or,
// failing that, a legacy rust-toolchain file (its first non-empty line unless it is a comment).
std::optional<std::string> project_pin(const std::filesystem::path& dir);

// The pins found in `roots` down to min(max_depth, 3) levels, `pass_over` never entered.
std::set<std::string> project_pins(const std::vector<std::filesystem::path>& roots, std::size_t max_depth,
                                   const PassOver& pass_over = {});

// "-{arch}-unknown-linux-gnu" (or the platform's own host triple) for the running program.
std::string host_suffix();

// The short name of a toolchain: its folder name without the host triple ("stable",
// "nightly-2024-01-15"); "toolchain" when the name is unusable.
std::string label(const std::filesystem::path& toolchain_dir);

// Where rustup may be installed, in the order they are tried.
std::vector<std::filesystem::path> rustup_candidates(const std::optional<std::filesystem::path>& cargo_home);

// The toolchain names in the output of `rustup toolchain list`, in order, markers such as
// "(default)" left off; lines of prose are skipped.
std::vector<std::string> parse_toolchain_list(std::string_view text);

// Asks rustup to uninstall the toolchain whose folder is `toolchain_dir` and checks that the
// folder is gone afterwards. Only a name that `rustup toolchain list` reports, and that is not
// rustup's default under any spelling, is handed over, after "--" so it is never an option.
Status uninstall(const std::filesystem::path& toolchain_dir);
// The same with the rustup programs to try and the rustup home given.
Status uninstall(const std::filesystem::path& toolchain_dir,
                 const std::vector<std::filesystem::path>& candidates,
                 const std::filesystem::path& rustup_home);

}  // namespace druvo::toolchains
