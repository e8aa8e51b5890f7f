// Whether a project's own .gitignore names a folder as generated output. Only a plain entry for
// the folder itself counts; wildcards and deeper paths are left alone because they say nothing
// certain about this one folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace druvo::gitignore {

// Whether `parent`/.gitignore lists `name` ("name", "name/", "/name" or "/name/") and no negation
// ("!name", "!/name/keep", ...) takes it back. False when the file is absent, unreadable or not
// UTF-8.
bool parent_gitignore_lists(const std::filesystem::path& parent, std::string_view name);

// The same test on the text of a .gitignore.
bool lists(std::string_view text, std::string_view name);

}  // namespace druvo::gitignore
