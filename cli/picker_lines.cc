/*
 * Prints the list's rows with numbers and reads back an answer made of such numbers.
 * `print_numbered` returns the entry behind each number, and `parse_numbers` returns 0-based
 * positions in that result, so the two fit together when `count` is the size of what was printed.
 * Rows hidden by a fold or a filter get no number.
 */
#include "cli/picker_lines.h"

#include <algorithm>
#include <charconv>
#include <iomanip>

#include "cli/print.h"
#include "cli/terminal_text.h"
#include "core/saturating.h"

namespace druvo::cli {

std::vector<std::size_t> print_numbered(std::ostream& out, const PickerList& list, const std::vector<bool>& marked) {
  std::vector<std::size_t> numbered;
  for (const PickerRow& row : list.rows()) {
    if (row.kind == PickerRow::Kind::Heading) {
      // The plain-character form of the scan table's heading: a terminal this simple may well not
      // show an em dash.
      out << "\n" << heading(row.group) << " - " << human_size(list.group(row.group).bytes) << "\n";
      continue;
    }
    const PickerList::Entry& e = list.entry(row.entry);
    numbered.push_back(row.entry);
    std::optional<Duration> age = elapsed(e.target.modified, list.now());
    // The size after the push is the number printed, so number 1 stands for `numbered[0]`.
    // `marked` may be shorter than the list; entries past its end count as unmarked.
    out << std::setw(4) << numbered.size() << (row.entry < marked.size() && marked[row.entry] ? "*" : " ") << " "
        << std::setw(8) << human_size(e.target.size) << "  " << std::setw(3) << (age ? whole_days(*age) : 0) << "d  ["
        << tag(e.target.kind) << "]  " << ascii_only(e.name) << "\n";
  }
  return numbered;
}

namespace {

std::optional<std::size_t> number(std::string_view word) {
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  // The word must be digits to its very end. `from_chars` accepts no plus sign, and no minus for
  // an unsigned type, and a value too large sets `ec`.
  if (ec != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return n;
}

}  // namespace

std::variant<std::vector<std::size_t>, std::string> parse_numbers(std::string_view answer, std::size_t count) {
  std::vector<std::size_t> picked;
  auto add = [&](std::size_t i) {
    if (std::find(picked.begin(), picked.end(), i) == picked.end()) picked.push_back(i);
  };
  std::size_t i = 0;
  while (i < answer.size()) {
    std::size_t end = answer.find_first_of(" ,\t", i);
    if (end == std::string_view::npos) end = answer.size();
    std::string_view word = answer.substr(i, end - i);
    i = end + 1;
    if (word.empty()) continue;
    if (word == "a" || word == "all") {
      for (std::size_t k = 0; k < count; ++k) add(k);
      continue;
    }
    std::size_t dash = word.find('-');
    // Without a dash, `substr(0, npos)` is the whole word and both ends are the same number. "-2"
    // leaves an empty first part and is refused.
    std::optional<std::size_t> from = number(word.substr(0, dash));
    std::optional<std::size_t> to = dash == std::string_view::npos ? from : number(word.substr(dash + 1));
    if (!from || !to) return "not a number: " + ascii_only(word);
    for (std::size_t n : {*from, *to})
      if (n < 1 || n > count)
        return "no folder " + std::to_string(n) + ": the numbers go from 1 to " + std::to_string(count);
    std::size_t lo = std::min(*from, *to), hi = std::max(*from, *to);
    // Both ends are known to lie within 1 to `count` here, so the loop is bounded and `n - 1`
    // cannot wrap: "5-3" adds 2, 3, 4.
    for (std::size_t n = lo; n <= hi; ++n) add(n - 1);
  }
  return picked;
}

}  // namespace druvo::cli
