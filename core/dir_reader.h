// Reading directories for the size walk: the fast reader when it accepts the directory, else the
// portable reader; and the whole-tree fallback used when a walk went wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/bulk.h"
#include "core/found.h"
#include "core/timestamp.h"

namespace druvo {

namespace mounts {
class MountTable;
}

namespace sizes {

// Reads one directory (not its sub-directories). Always answers; a directory that cannot be read
// completely gives a failed `Found`. `follow` says whether `dir` itself may be reached through a
// symbolic link: true only for a target's root, so that a directory swapped for a link while it
// is being walked is never read through the link.
Found read_dir(const std::filesystem::path& dir, bool follow = true);
// The same with the mount table a walk took once for all the folders it reads.
Found read_dir(const std::filesystem::path& dir, bool follow, const mounts::MountTable& table);
// The same with what the walk knows of the folder already (see `bulk::Known`). The portable
// reader, when it reads the folder instead, leaves `Found::id` empty.
Found read_dir(const std::filesystem::path& dir, bool follow, const mounts::MountTable& table,
               const bulk::Known& known);

// The portable reader alone: a directory listing and a status query per entry.
Found read_dir_portable(const std::filesystem::path& dir, bool follow = true);
Found read_dir_portable(const std::filesystem::path& dir, bool follow, const mounts::MountTable& table);

}  // namespace sizes

// Measures a whole tree on the calling thread: 512 × allocated blocks of every entry, the root and
// the directories included, and the newest modification time. The root is followed if it is a
// symbolic link; nothing below it is. The first error ends the walk with the bytes counted so far
// and no time. Iterative with one open descriptor at a time, so neither the depth of the tree
// nor the length of its paths is limited.
std::pair<std::uint64_t, std::optional<Timestamp>> dir_measurement_fallback(const std::filesystem::path& root);

}  // namespace druvo
