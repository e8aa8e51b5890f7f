/*
 * Draws the two disk headers into a band, placing the rows down from its height H, since y grows
 * upward. Each bar is layered: a full-width track, the used part from the left, then the
 * reclaimable part after it. The scan header also works with the motion module, which remembers
 * the gauge width between drawings, so drawing it changes state; draw_header animates nothing.
 */
#include "app/ui/kit/header.h"

#include <algorithm>
#include <limits>

#include "app/logic/flags.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/motion.h"
#include "app/ui/kit/widgets.h"
#include "core/scanner.h"

namespace druvo::ui::header {
namespace {

platform::Label* label(platform::View* parent, const std::string& text, platform::FontKind font, double size, Rgb colour,
                       platform::Rect frame) {
  return widgets::make_label(parent, text, font == platform::FontKind::Bold, colour,
                             font == platform::FontKind::Mono, false, false, frame, size, 0);
}

void right_align(platform::Label* l) { l->set_alignment(platform::Alignment::Right); }

}  // namespace

// With 1000 in total, 400 free and 5 reclaimable the parts start as 0.595 and 0.005; the second is
// raised to 0.02 and the first lowered to 0.58, so the sum stays 0.6. If the first is smaller than
// the amount taken, it stops at 0 and the sum grows.
BarParts scan_bar_parts(std::uint64_t free, std::uint64_t total, std::uint64_t reclaimable) {
  std::uint64_t used = total > free ? total - free : 0;
  std::uint64_t r = std::min(used, reclaimable);
  // Keeps a volume of size 0 from dividing by zero.
  double t = double(std::max<std::uint64_t>(total, 1));
  BarParts p{double(used - r) / t, double(r) / t};
  if (r > 0 && p.reclaimable < 0.02) {
    p.used = std::max(p.used - (0.02 - p.reclaimable), 0.0);
    p.reclaimable = 0.02;
  }
  return p;
}

void draw_scan_header(platform::View* band, const ScanHeaderModel& m, const Theme& theme) {
  double W = layout::width();
  double H = band->frame().height;
  widgets::add_fill(band, theme.separator, {0, 0, W, 1}, 1, 0);
  // Returning here leaves the remembered gauge width and RECLAIM_LANDED untouched for the next
  // drawing.
  if (!m.volume) {
    label(band, "Disk unavailable", platform::FontKind::Regular, 14, theme.text_secondary, {16, H - 38, W - 32, 24});
    return;
  }
  auto [F, T] = *m.volume;
  platform::Label* headline = widgets::make_label(band, scan_size(F) + " free", true, theme.text, false, false, true,
                                                  {16, H - 38, 220, 24}, 20, -0.28);
  (void)headline;
  right_align(label(band, "of " + scan_size(T), platform::FontKind::Mono, 11.5, theme.text_tertiary,
                    {216, H - 35, W - 232, 16}));

  double y = H - 59;
  double B = W - 32;
  // Free space has no fill of its own: it is the stretch of this track that the parts leave
  // uncovered.
  widgets::add_fill(band, theme.blue, {16, y, B, 11}, 0.26, 3);
  std::uint64_t U = T > F ? T - F : 0;
  std::uint64_t R = std::min(U, m.reclaimable);
  if (m.discovering) {
    // Starts just left of the bar. Its width has to equal SWEEP_WIDTH in motion.cc, from which the
    // sweep's path is worked out.
    platform::FillBox* block = widgets::add_fill(band, theme.surface, {16 - 38, y, 38, 11}, 0.65, 3);
    // Makes the first gauge after discovery grow from zero, not from an old width.
    motion::forget_gauge();
    motion::install_discovery_sweep(block, 16, B);
  } else {
    BarParts p = scan_bar_parts(F, T, m.reclaimable);
    widgets::add_fill(band, theme.faint, {16, y, B * p.used, 11}, 1, 0);
    double x = 16 + B * p.used;
    double target = B * p.reclaimable;
    bool measuring = m.measured < m.total;
    // exchange clears the flag as it reads it, so one landing affects a single drawing. The call
    // also stores target as the next starting width, so make it once per drawing.
    motion::Glide g = motion::scan_gauge_animation(measuring, app::RECLAIM_LANDED.exchange(false), target);
    Rgb colour = m.nothing_old ? theme.text_tertiary : theme.accent;
    platform::FillBox* part = widgets::add_fill(band, colour, {x, y, std::max(g.from, 0.5), 11}, 1, 0);
    // Marks the right end of the reclaimable part and glides for the same time, so the two move
    // together.
    platform::FillBox* marker = widgets::add_fill(band, theme.blue, {x + g.from, y, 1, 11}, 0.55, 0);
    motion::glide_for(part, {x, y, std::max(target, 0.5), 11}, g.seconds);
    motion::glide_for(marker, {x + target, y, 1, 11}, g.seconds);
  }

  // The legend: three entries spread over the width.
  std::uint64_t artifacts = m.discovering ? 0 : R;
  struct Entry {
    Rgb swatch;
    std::string name;
    std::string value;
  };
  Entry entries[3] = {
      {m.nothing_old ? theme.text_tertiary : theme.accent, m.nothing_old ? "Recent builds" : "Artifacts",
       scan_size(artifacts)},
      {theme.faint, "In use", scan_size(U - R)},
      {theme.blue, "Free", scan_size(F)},
  };
  double name_w[3];
  double value_w[3];
  double sum = 0;
  // Long figures ("207.6 GB") step the legend's type down, half a point at a time, until the
  // three entries fit the band with their smallest gaps.
  double name_size = 12.5, value_size = 12;
  // The sizes drop before measuring, so the first pass uses 12 and 11.5. An entry takes its two
  // widths plus 24: 14 from swatch to name, 8 between name and value, 2 to spare. The 8 in the
  // test is two gaps of 4. At a name size of 10 the loop ends whether or not the entries fit.
  do {
    name_size -= 0.5;
    value_size -= 0.5;
    sum = 0;
    for (int i = 0; i < 3; ++i) {
      name_w[i] = widgets::fitted_width(entries[i].name, false, name_size);
      value_w[i] = widgets::fitted_width(entries[i].value, true, value_size);
      sum += name_w[i] + value_w[i] + 24;
    }
  } while (sum + 8 > W - 32 && name_size > 10);
  double gap = std::max((W - 32 - sum) / 2, 4.0);
  double x = 16;
  for (int i = 0; i < 3; ++i) {
    widgets::add_fill(band, entries[i].swatch, {x, H - 82, 8, 8}, 1, 2);
    double name_x = x + 14;
    label(band, entries[i].name, platform::FontKind::Regular, name_size, theme.text,
          {name_x, H - 86, name_w[i] + 2, 17});
    double value_x = name_x + name_w[i] + 8;
    label(band, entries[i].value, platform::FontKind::Mono, value_size, theme.text_secondary,
          {value_x, H - 86, value_w[i] + 2, 17});
    x = value_x + value_w[i] + 2 + gap;
  }
}

void draw_header(platform::View* band, const HeaderModel& m, const Theme& theme) {
  double W = layout::width();
  double H = band->frame().height;
  widgets::add_fill(band, theme.separator, {0, H - 78, W, 1}, 1, 0);
  if (!m.volume) {
    label(band, "Disk unavailable", platform::FontKind::Regular, 14, theme.text_secondary, {16, H - 28, W - 32, 20});
    return;
  }
  auto [F, T] = *m.volume;
  label(band, scan_size(F) + " free", platform::FontKind::Bold, 20, theme.text, {16, H - 30, 220, 22});
  right_align(label(band, m.detail ? *m.detail : "of " + scan_size(T), platform::FontKind::Mono, 11.5,
                    theme.text_tertiary, {216, H - 26, W - 232, 16}));

  double y = H - 42;
  double B = W - 32;
  widgets::add_fill(band, theme.fill, {16, y, B, 7}, 1, 3.5);
  std::uint64_t U = T > F ? T - F : 0;
  std::uint64_t Wr = m.measuring ? 0 : m.to_reclaim;
  // Only the bar is capped at the used space; the caption and the projection use the full Wr.
  std::uint64_t mm = std::min(U, Wr);
  double t = double(std::max<std::uint64_t>(T, 1));
  double u = double(U - mm) / t;
  double r = double(mm) / t;
  if (!m.measuring && Wr > 0 && r < 0.02) {
    u = std::max(u - (0.02 - r), 0.0);
    r = 0.02;
  }
  widgets::add_fill(band, theme.faint, {16, y, B * u, 7}, 1, 3.5);
  widgets::add_fill(band, theme.accent, {16 + B * u, y, std::max(B * r, 0.0), 7}, 1, 3.5);

  widgets::add_fill(band, theme.accent, {16, H - 62, 7, 7}, 1, 2);
  std::string caption = m.caption     ? *m.caption
                        : m.measuring ? std::string("Measuring build artifacts…")
                                      : std::string(m.up_to ? "up to " : "") + scan_size(Wr) + " reclaimable";
  label(band, caption, platform::FontKind::Regular, 13, theme.text, {30, H - 66, 200, 16});
  std::string right;
  // A given projection wins. Otherwise a figure is worked out only when measuring is over,
  // something can be reclaimed and no caption replaces the usual one.
  if (m.projection) {
    right = *m.projection;
  } else if (!m.measuring && Wr > 0 && !m.caption) {
    // The sum stops at the largest value instead of wrapping, and is then cut to the volume: 100
    // free and 450 to reclaim out of 500 shows 500.
    std::uint64_t after = F > std::numeric_limits<std::uint64_t>::max() - Wr ? std::numeric_limits<std::uint64_t>::max() : F + Wr;
    right = "→ " + scan_size(std::min(T, after)) + " free";
  }
  if (!right.empty())
    right_align(label(band, right, platform::FontKind::Mono, 11.5, theme.text_tertiary, {196, H - 66, W - 212, 16}));
}

}  // namespace druvo::ui::header
