#include "app/ui/map/treemap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <map>
#include <set>

#include "core/saturating.h"

namespace druvo::ui::treemap {
namespace {

// How far from square the worst rectangle of a row is: the larger of its long side over its
// short side, for the largest and the smallest member. Rows are built while this shrinks.
double worst(double side, double scale, double sum, double largest, double smallest) {
  double area = scale * sum;
  if (area <= 0 || scale * smallest <= 0) return std::numeric_limits<double>::infinity();
  double s2 = side * side;
  return std::max(s2 * scale * largest / (area * area), area * area / (s2 * scale * smallest));
}

}  // namespace

std::size_t budget(double width, double height) {
  double w = std::max(width - 2 * INSET, 0.0);
  double h = std::max(height - 2 * INSET, 0.0);
  double k = std::floor(w * h / AREA_PER_TILE);
  if (!(k >= double(MIN_TILES))) return MIN_TILES;
  if (k >= double(MAX_TILES)) return MAX_TILES;
  return std::size_t(k);
}

std::vector<Cell> cells(const std::vector<std::uint64_t>& sizes, double width, double height,
                        const std::vector<int>& kinds) {
  double inner_w = std::max(width - 2 * INSET, 0.0);
  double inner_h = std::max(height - 2 * INSET, 0.0);

  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

  auto kind = [&](std::size_t i) { return i < kinds.size() ? kinds[i] : 0; };
  std::size_t k = budget(width, height);
  std::vector<Cell> out;
  if (order.size() <= k) {
    for (std::size_t i : order) out.push_back(Cell{{i}, {}, sizes[i]});
  } else {
    // The largest stand alone; the rest share one cell per kind. Each kind among the rest takes
    // a place of the budget, so fewer stand alone the more kinds the rest holds.
    std::size_t alone = k - 1;
    std::set<int> rest_kinds;
    for (std::size_t p = alone; p < order.size(); ++p) rest_kinds.insert(kind(order[p]));
    while (alone > 0 && alone + rest_kinds.size() > k) rest_kinds.insert(kind(order[--alone]));
    for (std::size_t p = 0; p < alone; ++p) out.push_back(Cell{{order[p]}, {}, sizes[order[p]]});
    std::map<int, std::size_t> cell_of;  // kind → its shared cell in `out`
    for (std::size_t p = alone; p < order.size(); ++p) {
      auto [at, fresh] = cell_of.try_emplace(kind(order[p]), out.size());
      if (fresh) out.push_back(Cell{});
      Cell& shared = out[at->second];
      shared.indices.push_back(order[p]);
      shared.bytes = sat_add(shared.bytes, sizes[order[p]]);
    }
    // Laid out largest first, as the layout wants: a shared cell of many targets may well
    // outweigh the targets that stand alone.
    std::stable_sort(out.begin(), out.end(), [](const Cell& a, const Cell& b) { return a.bytes > b.bytes; });
  }

  std::vector<double> weight(out.size());
  double total = 0;
  for (std::size_t g = 0; g < out.size(); ++g) {
    weight[g] = std::max(double(out[g].bytes), 1.0);
    total += weight[g];
  }

  double x = 0, y = 0, w = inner_w, h = inner_h;
  std::size_t next = 0;
  if (!out.empty() && w > 0.5 && h > 0.5 && total > 0) {
    while (next < out.size() && total > 0 && w > 0.5 && h > 0.5) {
      double side = std::min(w, h);
      double scale = w * h / total;
      // The row: add groups while the worst aspect does not get worse.
      std::size_t end = next + 1;
      double sum = weight[next], largest = weight[next], smallest = weight[next];
      double current = worst(side, scale, sum, largest, smallest);
      while (end < out.size()) {
        double s2 = sum + weight[end];
        double l2 = std::max(largest, weight[end]);
        double m2 = std::min(smallest, weight[end]);
        double with = worst(side, scale, s2, l2, m2);
        if (with > current) break;
        sum = s2, largest = l2, smallest = m2, current = with;
        ++end;
      }
      double thickness = scale * sum / side;
      double offset = 0;
      for (std::size_t g = next; g < end; ++g) {
        double length = scale * weight[g] / thickness;
        if (w < h) {
          out[g].rect = {x + offset, y, length, thickness};
        } else {
          out[g].rect = {x, y + offset, thickness, length};
        }
        offset += length;
      }
      if (w < h) {
        y += thickness;
        h -= thickness;
      } else {
        x += thickness;
        w -= thickness;
      }
      total -= sum;
      next = end;
    }
    for (std::size_t g = next; g < out.size(); ++g) out[g].rect = {x, y, 0, 0};
  }
  for (Cell& c : out) {
    c.rect.x += INSET;
    c.rect.y += INSET;
  }
  return out;
}

}  // namespace druvo::ui::treemap
