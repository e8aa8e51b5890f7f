// The user's home directory: $HOME when it is set and not empty, else the password database.
#pragma once

#include <filesystem>
#include <optional>

namespace druvo {

std::optional<std::filesystem::path> home_dir();

}  // namespace druvo
