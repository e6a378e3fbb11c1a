#pragma once

namespace mq {

// An axis-aligned rectangle kept as its edges, for the eraser's square.
struct RectangleF {
    RectangleF() = default;
    RectangleF(double x, double y, double width, double height)
        : Height(height), Width(width), Left(x), Top(y), Right(x + width), Bottom(y + height) {}

    double Height = 0;
    double Width = 0;
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

} // namespace mq
