// The verdict line under the scan header: one sentence saying whether anything is old and what
// can go, with an information icon and, when old targets are not all ticked, "Tick them".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"
#include "core/timestamp.h"

namespace druvo::ui {

struct Verdict {
  enum class Kind { Discovering, Measuring, AllClear, Old, Empty, HandOnly };
  struct Next {
    std::string name;
    std::uint64_t days = 0;
    friend bool operator==(const Next&, const Next&) = default;
  };

  Kind kind = Kind::Empty;
  std::size_t measured = 0;  // Measuring
  std::size_t total = 0;     // Measuring
  std::optional<Next> next;  // AllClear: the next target to turn old
  std::uint64_t keep_days = 0;
  std::size_t count = 0;     // Old, HandOnly
  std::uint64_t bytes = 0;   // Old
  bool all_ticked = false;   // Old

  friend bool operator==(const Verdict&, const Verdict&) = default;
};

namespace scan_verdict {

// The verdict of the state, with discovery running or not, at `now`; `names` are the targets'
// display names when the caller has them (naming every target again costs more than the rest).
Verdict verdict(const app::AppState& state, bool discovering, Timestamp now,
                const std::vector<std::string>* names = nullptr);
// The same with the DISCOVERING flag and the current time.
Verdict verdict(const app::AppState& state);

// The main text and the right-hand text of a verdict.
std::string main_text(const Verdict& v);
std::string right_text(const Verdict& v);
// The information icon's tool tip: two lines (three with a next target).
std::string info_tip(const Verdict& v);

// Draws the verdict into its band; "Tick them" sends "handleTickOld:".
void draw(platform::View* band, const Verdict& v, const Theme& theme);

}  // namespace scan_verdict
}  // namespace druvo::ui
