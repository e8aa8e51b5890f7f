/*
 * Turns the measured targets into map tiles, a key of groups and a caption, and turns presses on
 * tiles into toggle commands. draw_column runs it all: key, then caption label, then usage_map,
 * which makes entries, patches and a MapView. A target's position in state.targets is the index
 * shared by entries, patches, selection and command tags, so that order must be kept throughout.
 * The view does not change the selection itself: a press sends a command, and sync restyles the
 * tiles from the selection it is given. y grows upwards here.
 */
#include "app/ui/map/usage_map.h"

#include <algorithm>

#include <QString>

#include "app/logic/commands.h"
#include "app/logic/flags.h"
#include "app/logic/names.h"
#include "app/platform/animation.h"
#include "app/platform/application.h"
#include "app/platform/commands.h"
#include "app/ui/kit/header.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/map/crust.h"
#include "app/ui/text/done_text.h"
#include "core/saturating.h"

namespace druvo::ui::usage_map {
namespace {

constexpr double FADE_SECONDS = 0.3;

// Half-open on both axes, so an edge shared by two tiles belongs to one of them: at x = 50 the
// tile starting at 50 is hit, not the one ending there.
bool contains(const platform::Rect& r, platform::Point p) {
  return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

// True for an empty list as well, which is why usage_map also asks whether a scan is running.
bool all_settled(const app::AppState& s) {
  for (std::size_t i = 0; i < s.targets.size(); ++i) {
    if (!s.settled.count(i)) return false;
  }
  return true;
}

}  // namespace

std::vector<tile::Entry> entries(const app::AppState& state) {
  std::vector<std::string> names = app::names::display_names(state.targets);
  std::vector<tile::Entry> out;
  out.reserve(state.targets.size());
  for (std::size_t i = 0; i < state.targets.size(); ++i) {
    const TargetDir& t = state.targets[i];
    out.push_back(tile::Entry{names[i], app::names::display_path(t.path), state.settled.count(i) ? t.size : 0,
                              tile::group_colour(t.group()), t.group()});
  }
  return out;
}

// A shared tile with indices {1, 3} stays dimmed while just 1 is ticked and turns full once both
// are.
tile::State state_for(const tile::Patch& patch, const app::IndexSet& selected) {
  for (std::size_t i : patch.indices) {
    if (!selected.count(i)) return tile::State::Dim;
  }
  return tile::State::Full;
}

std::string hover_caption(const tile::Patch& patch) {
  std::string text = patch.name + " · " + header::scan_size(patch.bytes);
  if (!patch.detail.empty()) text += " · " + patch.detail;
  return text;
}

// tiles_ is filled in step with patches_, so one index serves both. The body reads patches_
// because the parameter has already been moved from. The caption label is held as a plain pointer
// and must stay alive as long as the view can write to it.
MapView::MapView(platform::View* parent, platform::Rect frame, std::vector<tile::Patch> patches, std::string caption,
                 platform::Label* caption_label, bool dark, const app::IndexSet& selected)
    : View(parent, frame),
      patches_(std::move(patches)),
      caption_(std::move(caption)),
      caption_label_(caption_label),
      dark_(dark) {
  set_name("DRUVOUsageMap");
  for (const tile::Patch& p : patches_) tiles_.push_back(tile::tile_view(this, p, state_for(p, selected), dark));
  widgets::retrack(this, true);
  show_caption(caption_);
}

void MapView::draw(platform::Canvas& canvas) {
  std::vector<platform::Rect> wells;
  for (const tile::Patch& p : patches_) wells.push_back(p.rect);
  crust::paint_steel(canvas, bounds(), wells, dark_);
}

void MapView::sync(const app::IndexSet& selected) {
  std::size_t n = std::min(tiles_.size(), patches_.size());
  for (std::size_t i = 0; i < n; ++i) {
    tile::State now = state_for(patches_[i], selected);
    // Compared with the state the tile already has, so syncing the same selection twice starts no
    // second fade.
    if (now == tiles_[i]->state()) continue;
    tiles_[i]->set_state(now);
    platform::fade(tiles_[i], tile::alpha_for(now), FADE_SECONDS);
  }
}

std::optional<std::size_t> MapView::patch_at(platform::Point p) const {
  for (std::size_t i = 0; i < patches_.size(); ++i) {
    if (contains(patches_[i].rect, p)) return i;
  }
  return std::nullopt;
}

void MapView::point_at(std::optional<std::size_t> index) {
  // Moves within one tile stop here, which spares measuring and fitting the caption again on each
  // mouse event.
  if (index == hovered_) return;
  hovered_ = index;
  if (!index || *index >= patches_.size()) {
    show_caption(caption_);
  } else {
    show_caption(hover_caption(patches_[*index]));
  }
}

void MapView::show_caption(const std::string& text) {
  if (caption_label_ == nullptr) return;
  // The label's attributes are read back and just the text replaced, so its styling is kept.
  platform::AttributedText t = caption_label_->text_attributes();
  t.text = text;
  caption_label_->set_text(t);
  // The whole caption stays the label's text (for assistive technology); what is shown fits.
  std::string shown = fitted_caption(text, caption_label_->frame().width);
  if (shown != text) caption_label_->set_shown_text(QString::fromStdString(shown));
}

bool MapView::mouse_down(platform::Point p, const platform::Event& event) {
  std::optional<std::size_t> hit = patch_at(p);
  // A press on the steel between tiles sends nothing.
  if (!hit) return true;
  const tile::Patch& patch = patches_[*hit];
  // The count is tested before the group, so a group tile holding a single target toggles that
  // target and not its whole group.
  if (patch.indices.size() == 1) {
    // Exactly what the target's check box sends.
    int tag = int(app::tags::TARGET_ROW + std::int64_t(patch.indices.front()));
    platform::send_for_event(app::command_name(app::Command::HandleToggleItem), platform::Sender{tag, std::nullopt},
                             event);
  } else if (patch.group) {
    // The smallest targets of a group share a tile: it ticks their group, as its header's box does.
    int tag = int(app::tags::GROUP_BOX + std::int64_t(*patch.group));
    platform::send_for_event(app::command_name(app::Command::HandleToggleGroup), platform::Sender{tag, std::nullopt},
                             event);
  }
  return true;
}

void MapView::mouse_moved(platform::Point p) { point_at(patch_at(p)); }

void MapView::mouse_exited() { point_at(std::nullopt); }

MapView* usage_map(platform::View* parent, platform::Rect frame, const app::AppState& state, platform::Label* caption_label,
                   bool dark) {
  std::vector<tile::Patch> patches;
  std::string caption;
  // Unsettled targets enter the layout with size 0, so the map waits for all of them. The scanning
  // flag covers a scan that has found no targets yet, which would otherwise read as nothing found.
  if (!all_settled(state) || app::SCANNING.load()) {
    caption = "Measuring… the map is drawn once every size is in";
  } else {
    patches = tile::patches(entries(state), frame.width, frame.height);
    if (patches.empty()) {
      caption = "Nothing found to map";
    } else {
      caption = std::to_string(state.targets.size()) + " targets · " + header::scan_size(state.total_size()) +
                " · click a tile to tick it";
    }
  }
  auto* view = new MapView(parent, frame, std::move(patches), std::move(caption), caption_label, dark, state.selected);
  view->show();
  return view;
}

// Walks the groups left to right, needing 14 points for the swatch plus the label. With x = 403,
// width 100 and two labels 60 wide, the first ends at 477 and fits within 503; the next would
// start at 495 and end at 569, so it moves to row 1 at x = 403.
std::vector<KeyEntry> key_layout(const app::AppState& state, platform::Rect frame) {
  std::vector<KeyEntry> out;
  double x = frame.x;
  int row = 0;
  for (ArtifactGroup g : ALL_GROUPS) {
    if (g == ArtifactGroup::Simulators && !platform::HAS_SIMULATORS) continue;
    bool present = std::any_of(state.targets.begin(), state.targets.end(),
                               [&](const TargetDir& t) { return t.group() == g; });
    if (!present) continue;
    double width = widgets::fitted_width(done_text::row_text(g), false, 11.5);
    // A group the row has no room for starts the next row: every group with tiles is named.
    if (frame.x + frame.width < x + 14 + width && x > frame.x) {
      x = frame.x;
      ++row;
    }
    if (frame.x + frame.width < x + 14 + width) continue;  // no room even on a row of its own
    out.push_back({g, x, row, width});
    x += width + 14 + 18;
  }
  return out;
}

platform::Rect draw_key(platform::View* view, const app::AppState& state, platform::Rect frame, const Theme& theme) {
  std::vector<KeyEntry> key = key_layout(state, frame);
  // The first row sits where the key always sits; each further row takes its height off the top
  // of what is left for the map below it.
  double top = frame.y + frame.height;
  for (const KeyEntry& e : key) {
    double y = top - KEY_ROW * e.row;
    widgets::add_fill(view, tile::group_colour(e.group), {e.x, y + 12, 9, 9}, 1, 2);
    widgets::make_label(view, done_text::row_text(e.group), false, theme.text_secondary, false, false, false,
                        {e.x + 14, y + 8, e.width + 2, 16}, 11.5, 0);
  }
  // Row numbers do not decrease along the key, so the last entry gives the count. An empty key
  // counts as one row and leaves the height alone: two rows turn a height of 400 into 382.
  int rows = key.empty() ? 1 : key.back().row + 1;
  frame.height = std::max(frame.height - KEY_ROW * (rows - 1), 0.0);
  return frame;
}

std::string fitted_caption(const std::string& text, double width) {
  constexpr double SIZE = 11;
  if (widgets::fitted_width(text, true, SIZE) <= width) return text;
  // Drop the hint first, then shorten the middle (a path's start and its last folder tell most).
  const std::string hint = " · click a tile to tick it";
  // The hint must match the ending usage_map writes, byte for byte. The recursive call gets the
  // text without it.
  if (text.size() > hint.size() && text.ends_with(hint)) return fitted_caption(text.substr(0, text.size() - hint.size()), width);
  // Cut by code points, not bytes, so a multi-byte character is not split.
  std::u32string chars = QString::fromStdString(text).toStdU32String();
  std::size_t lo = 0, hi = chars.size();
  std::string best = "…";
  while (lo < hi) {
    // Binary search for the most characters that fit: lo is a count known to fit, hi the highest
    // still possible. Rounding up makes keep greater than lo, so the loop ends. keep = 5 shows
    // three characters from the start and two from the end; if nothing fits, the bare ellipsis is
    // returned.
    std::size_t keep = (lo + hi + 1) / 2;
    std::u32string shown = chars.substr(0, keep - keep / 2) + U"…" + chars.substr(chars.size() - keep / 2);
    std::string candidate = QString::fromStdU32String(shown).toStdString();
    if (widgets::fitted_width(candidate, true, SIZE) <= width) {
      lo = keep;
      best = candidate;
    } else {
      hi = keep - 1;
    }
  }
  return best;
}

MapView* draw_column(platform::View* page, platform::Rect frame, const app::AppState& state, const Theme& theme) {
  // The key comes first because it may shorten the frame the map gets. It leaves frame.y alone, so
  // the caption's place does not depend on the number of rows. The label must exist before the
  // map, whose constructor writes to it.
  frame = draw_key(page, state, frame, theme);
  platform::Label* caption = widgets::make_label(page, "", false, theme.text_tertiary, true, false, false,
                                                 {frame.x, frame.y - 26, frame.width, 16}, 11, 0);
  return usage_map(page, frame, state, caption, theme.dark);
}

}  // namespace druvo::ui::usage_map
