#include "LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace devhost {

namespace {

constexpr double cellSize = 40.0;
// Distance between rings of candidate places, and between candidates on a ring.
constexpr double ringStep = 14.0;
constexpr double ringSpacing = 20.0;
// Gap between a point and a label set against it.
constexpr double besideGap = 7.0;

Box centredAt(double x, double y, double width, double height)
{
    return Box{x - width / 2, y - height / 2, x + width / 2, y + height / 2};
}

// The point at `along` on the square of half side `half` around the origin,
// measured from the middle of its right side, going up first (-y).
std::pair<double, double> onSquare(double along, double half)
{
    const double side = 2 * half;
    if (along < half) {
        return {half, -along};
    }
    along -= half;
    if (along < side) {
        return {half - along, -half};
    }
    along -= side;
    if (along < side) {
        return {-half, -half + along};
    }
    along -= side;
    if (along < side) {
        return {-half + along, half};
    }
    return {half, half - (along - side)};
}

} // namespace

LabelLayout::LabelLayout(Box area) : area_(area)
{
    columns_ = static_cast<std::size_t>(std::max(1.0, std::ceil(area.width() / cellSize)));
    rows_ = static_cast<std::size_t>(std::max(1.0, std::ceil(area.height() / cellSize)));
    cells_.resize(columns_ * rows_);
}

std::size_t LabelLayout::cellColumn(double x) const
{
    const double column = std::floor((x - area_.left) / cellSize);
    return static_cast<std::size_t>(std::clamp(column, 0.0, static_cast<double>(columns_ - 1)));
}

std::size_t LabelLayout::cellRow(double y) const
{
    const double row = std::floor((y - area_.top) / cellSize);
    return static_cast<std::size_t>(std::clamp(row, 0.0, static_cast<double>(rows_ - 1)));
}

void LabelLayout::take(const Box& box, bool soft)
{
    if (!box.overlaps(area_)) {
        return; // nothing placed in the area can meet it
    }
    boxes_.push_back({box, soft});
    for (std::size_t row = cellRow(box.top); row <= cellRow(box.bottom); ++row) {
        for (std::size_t column = cellColumn(box.left); column <= cellColumn(box.right); ++column) {
            cells_[row * columns_ + column].push_back(boxes_.size() - 1);
        }
    }
}

bool LabelLayout::isFree(const Box& box, bool avoidMarkers) const
{
    for (std::size_t row = cellRow(box.top); row <= cellRow(box.bottom); ++row) {
        for (std::size_t column = cellColumn(box.left); column <= cellColumn(box.right); ++column) {
            for (std::size_t index : cells_[row * columns_ + column]) {
                const Taken& taken = boxes_[index];
                if ((avoidMarkers || !taken.soft) && taken.box.overlaps(box)) {
                    return false;
                }
            }
        }
    }
    return true;
}

std::optional<Box> LabelLayout::placeNear(double x, double y, double width, double height, double maxDistance,
                                          bool avoidMarkers)
{
    const auto fits = [&](const Box& box) { return box.inside(area_) && isFree(box, avoidMarkers); };
    const Box beside[] = {
        Box{x + besideGap, y - height / 2, x + besideGap + width, y + height / 2},
        Box{x - besideGap - width, y - height / 2, x - besideGap, y + height / 2},
        centredAt(x, y - besideGap - height / 2, width, height),
        centredAt(x, y + besideGap + height / 2, width, height),
    };
    for (const Box& box : beside) {
        if (fits(box)) {
            take(box);
            return box;
        }
    }
    // Then label centres on square rings around the point, starting to its
    // right and going round, a ring further out each time; only arithmetic,
    // so that every platform finds the same places.
    for (double radius = ringStep; radius <= maxDistance; radius += ringStep) {
        const int count = std::max(8, static_cast<int>(8 * radius / ringSpacing));
        for (int i = 0; i < count; ++i) {
            const auto [dx, dy] = onSquare(8 * radius * i / count, radius);
            // Wide labels move further sideways, so that they clear the point.
            const Box box = centredAt(x + dx * (radius + width / 2) / radius, y + dy, width, height);
            if (fits(box)) {
                take(box);
                return box;
            }
        }
    }
    return std::nullopt;
}

} // namespace devhost
