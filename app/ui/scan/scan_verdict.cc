/*
 * Works out one verdict about the scanned targets and puts it into words and onto a band.
 * verdict() tries the possible states in a fixed order and returns at the first that fits, filling
 * in just the fields that state uses. The text functions and draw read nothing of the application
 * state, so a Verdict can be built by hand, compared and redrawn. One instant is passed through
 * the whole calculation, which keeps the age tests and the countdown in agreement.
 */
#include "app/ui/scan/scan_verdict.h"

#include <algorithm>

#include <limits>

#include "app/logic/flags.h"
#include "app/logic/names.h"
#include "app/logic/selection.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/header.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/widgets.h"

namespace druvo::ui::scan_verdict {
namespace {

constexpr std::uint64_t DAY = 86400;

// A huge setting saturates instead of wrapping round to a short limit, which would make fresh
// targets look old.
std::uint64_t limit_secs(std::uint64_t keep_days) {
  if (keep_days > std::numeric_limits<std::uint64_t>::max() / DAY) return std::numeric_limits<std::uint64_t>::max();
  return keep_days * DAY;
}

// The target that turns old first, among those not yet old.
std::optional<Verdict::Next> next_to_turn_old(const std::vector<TargetDir>& targets, const app::IndexSet& empty,
                                              std::uint64_t keep_days, Timestamp now,
                                              const std::vector<std::string>* names) {
  std::uint64_t limit = limit_secs(keep_days);
  std::optional<std::size_t> best;
  Duration best_left;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // Times in the future are skipped because they have no countdown; verdict() counts them as
    // old.
    if (empty.count(i) || targets[i].modified > now) continue;
    auto age = elapsed(targets[i].modified, now);
    // Drops targets already past the limit. An age of exactly the limit stays in, with nothing
    // left.
    if (!age || age->secs > limit || (age->secs == limit && age->nanos > 0)) continue;
    // limit − age, to the nanosecond.
    Duration left{limit - age->secs, 0};
    // Borrows one second for the nanoseconds: limit 10 s and age 5 s 300,000,000 ns leave 4 s
    // 700,000,000 ns. It can't go below zero, since an age with nanoseconds got here with fewer
    // seconds than the limit.
    if (age->nanos > 0) left = {left.secs - 1, 1'000'000'000u - age->nanos};
    // The strict comparison keeps the earliest target in list order when several tie.
    if (!best || left < best_left) {
      best = i;
      best_left = left;
    }
  }
  if (!best) return std::nullopt;
  // Part of a day counts as a whole one: 172,799 s is 1 full day and a remainder, so 2. Leftover
  // nanoseconds are ignored.
  std::uint64_t days = best_left.secs / DAY + (best_left.secs % DAY != 0 ? 1 : 0);
  // Names too short a list to cover this index are passed over, and all targets are named afresh
  // to get the one.
  std::string name = names != nullptr && *best < names->size() ? (*names)[*best]
                                                                : app::names::display_names(targets)[*best];
  return Verdict::Next{std::move(name), std::max<std::uint64_t>(days, 1)};
}

}  // namespace

// The order of the tests carries meaning: later ones rely on discovery being over, every target
// being measured and, after the old ones, nothing tickable being old.
Verdict verdict(const app::AppState& state, bool discovering, Timestamp now, const std::vector<std::string>* names) {
  Verdict v;
  v.keep_days = state.config.max_age_days;
  if (discovering) {
    v.kind = Verdict::Kind::Discovering;
    return v;
  }
  const auto& targets = state.targets;
  std::size_t measured = 0;
  // Indices past the end of the targets are not counted, so leftover ones can't make an unfinished
  // scan look measured.
  for (std::size_t i : state.settled) measured += i < targets.size() ? 1 : 0;
  // With no targets this is 0 < 0, so an empty scan passes on and ends as Empty below.
  if (measured < targets.size()) {
    v.kind = Verdict::Kind::Measuring;
    v.measured = measured;
    v.total = targets.size();
    return v;
  }
  app::IndexSet empty = app::empty_measured(targets, state.settled);
  // A clock stopped at now, so the helpers judge age at the same instant as next_to_turn_old.
  auto clock = [now] { return now; };
  app::IndexSet old = app::old_targets(targets, empty, v.keep_days, clock);
  if (!old.empty()) {
    v.kind = Verdict::Kind::Old;
    v.count = old.size();
    v.all_ticked = true;
    for (std::size_t i : old)
      if (!state.selected.count(i)) v.all_ticked = false;
    // What removing them frees: with hard links or clones that can be far less than their sizes.
    v.bytes = state.reclaimable(old);
    return v;
  }
  if (empty.size() == targets.size()) {
    v.kind = Verdict::Kind::Empty;
    return v;
  }
  if (app::nothing_old(targets, empty, std::nullopt, v.keep_days, clock)) {
    v.kind = Verdict::Kind::AllClear;
    v.next = next_to_turn_old(targets, empty, v.keep_days, now, names);
    return v;
  }
  // No target was picked as old above, yet something is: what is_old finds here are the ones
  // old_targets leaves out, such as toolchains.
  v.kind = Verdict::Kind::HandOnly;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (!empty.count(i) && app::is_old(targets[i], v.keep_days, now)) ++v.count;
  return v;
}

Verdict verdict(const app::AppState& state) { return verdict(state, app::DISCOVERING.load(), Timestamp::now()); }

std::string main_text(const Verdict& v) {
  switch (v.kind) {
    case Verdict::Kind::Discovering: return "Finding build artifacts…";
    case Verdict::Kind::Measuring: return "Measuring build artifacts…";
    case Verdict::Kind::Empty: return "";
    case Verdict::Kind::AllClear: return "✓ All clear · nothing older than " + std::to_string(v.keep_days) + "d";
    case Verdict::Kind::Old:
      if (v.all_ticked) return "All " + std::to_string(v.count) + " old ticked";
      return std::to_string(v.count) + " old · up to " + header::scan_size(v.bytes) + " can go";
    case Verdict::Kind::HandOnly:
      return std::to_string(v.count) + " old devices/toolchains · tick by hand";
  }
  return "";
}

// Empty for the other kinds, and for AllClear when no target has a countdown; draw then adds no
// right-hand label.
std::string right_text(const Verdict& v) {
  if (v.kind == Verdict::Kind::Measuring) return std::to_string(v.measured) + " of " + std::to_string(v.total) + " measured";
  if (v.kind == Verdict::Kind::AllClear && v.next) return "next in " + std::to_string(v.next->days) + "d";
  return "";
}

std::string info_tip(const Verdict& v) {
  std::string tip = "Old means untouched for " + std::to_string(v.keep_days) +
                    " days or more. Simulator devices and toolchains are never ticked for you.\n"
                    "Sizes are as scanned: builds that share blocks (reflinks) overlap, so cleaning can free less than "
                    "the sum.";
  if (v.kind == Verdict::Kind::AllClear && v.next)
    tip += "\nNext to turn old: " + v.next->name + ", in " + std::to_string(v.next->days) + "d.";
  return tip;
}

void draw(platform::View* band, const Verdict& v, const Theme& theme) {
  double width = layout::width();
  std::string text = main_text(v);
  Rgb colour = v.kind == Verdict::Kind::AllClear ? theme.green : theme.text_secondary;
  double w = widgets::fitted_width(text, true, 11.5);
  widgets::make_label(band, text, false, colour, true, false, false, {16, 13, w + 4, 16}, 11.5, 0);
  double taken = 16 + w + 4;  // where the left part ends: the text, then its info mark

  if (v.kind == Verdict::Kind::AllClear || v.kind == Verdict::Kind::Old || v.kind == Verdict::Kind::HandOnly) {
    // The mark is 12 wide from w + 22, so it ends past the text's own end at w + 20. The space is
    // reserved even if no icon could be made.
    taken = w + 22 + 12;
    if (auto* icon = widgets::symbol_view(band, "info.circle", theme.text_tertiary, w + 22, 15, 12)) {
      std::string tip = info_tip(v);
      icon->set_tool_tip(tip);
      icon->set_accessible_description(tip);
    }
  }

  if (v.kind == Verdict::Kind::Old && !v.all_ticked) {
    // The words are measured first so that the button can be placed from the right edge, with 8
    // spare in its width.
    double tw = widgets::fitted_width("Tick them", false, 12.5);
    controls::text_button_underlined(band, "Tick them", "handleTickOld:", 2008, theme.accent, width - 13 - tw, 9,
                                     tw + 8);
  } else if (std::string right = right_text(v); !right.empty()) {
    // The right text never runs under the left part: where a long verdict (a wide font, a narrow
    // column) leaves it no room, it is left out (the info mark's tip names the next target too).
    double x = std::max(246.0, taken + 8);
    // At width 380 with a left part ending at 234, x is 246 and the text may take up to 118. When
    // it needs more, no label is made.
    if (widgets::fitted_width(right, false, 11.5) <= width - 16 - x) {
      platform::Label* label = widgets::make_label(band, right, false, theme.text_tertiary, false, false, false,
                                                   {x, 13, width - 16 - x, 16}, 11.5, 0);
      // The box spans all the free room, so right alignment is what puts the text's end 16 from
      // the edge.
      label->set_alignment(platform::Alignment::Right);
    }
  }
}

}  // namespace druvo::ui::scan_verdict
