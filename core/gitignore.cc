#include "core/gitignore.h"

#include "core/read_file.h"
#include "core/text.h"
#include "core/trim.h"

namespace druvo::gitignore {

namespace {

bool is_plain_entry(std::string_view line, std::string_view name) {
  if (line.starts_with('/')) line.remove_prefix(1);
  if (line.ends_with('/')) line.remove_suffix(1);
  return line == name;
}

// A negation takes the folder back when it names the folder or anything inside it.
bool negates(std::string_view line, std::string_view name) {
  if (!line.starts_with('!')) return false;
  std::string_view rest = trim_space(line.substr(1));
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return rest == name || (rest.starts_with(name) && rest.size() > name.size() && rest[name.size()] == '/');
}

}  // namespace

bool lists(std::string_view text, std::string_view name) {
  bool listed = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim_space(text.substr(start, end - start));
    start = end + 1;
    // Both passes in one: any negation anywhere in the file wins over the positive entry.
    if (negates(line, name)) return false;
    if (!listed && !line.empty() && !line.starts_with('#') && !line.starts_with('!'))
      listed = is_plain_entry(line, name);
  }
  return listed;
}

bool parent_gitignore_lists(const std::filesystem::path& parent, std::string_view name) {
  Result<std::string> text = read_whole_file(parent / ".gitignore");
  if (!text || !is_valid_utf8(*text)) return false;
  return lists(*text, name);
}

}  // namespace druvo::gitignore
