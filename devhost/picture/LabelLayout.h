#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace devhost {

// A rectangle of the picture: left, top, right, bottom.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool overlaps(const Box& other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool inside(const Box& area) const
    {
        return left >= area.left && right <= area.right && top >= area.top && bottom <= area.bottom;
    }
};

// Finds room for labels in an area of a picture: each label placed is kept
// clear of every box taken before it. Boxes are kept in a grid of cells, so
// that a search looks only at its neighbours.
class LabelLayout {
public:
    explicit LabelLayout(Box area);

    // A box no label may overlap: a label placed, a fixed text. A marker is
    // taken as `soft`: only labels placed with `avoidMarkers` keep clear of it.
    void take(const Box& box, bool soft = false);
    bool isFree(const Box& box, bool avoidMarkers = true) const;

    // A free place inside the area for a label `width` x `height` that
    // belongs to the point (x, y): first against it on the right, the left,
    // above or below, then centred on rings around it out to `maxDistance`.
    // The place is taken. None if there is no room that near.
    std::optional<Box> placeNear(double x, double y, double width, double height, double maxDistance,
                                 bool avoidMarkers = true);

private:
    std::size_t cellColumn(double x) const;
    std::size_t cellRow(double y) const;

    Box area_;
    std::size_t columns_ = 1, rows_ = 1;
    struct Taken {
        Box box;
        bool soft;
    };
    std::vector<Taken> boxes_;
    std::vector<std::vector<std::size_t>> cells_; // indices into boxes_, row by row
};

} // namespace devhost
