#include "platform/imaging/Resize.h"

#include "platform/imaging/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace mq::platform {

namespace {

// Weights are fixed point so that results are the same on every machine, and
// so that weights summing to exactly One keep a uniform colour exactly.
constexpr int WeightBits = 14;
constexpr int One = 1 << WeightBits;
// Fractional bits kept between the horizontal and the vertical pass. Seven
// keep the vertical sums within 32 bits even with the cubic kernel's
// negative lobes (at most about 255 * 1.25 * 2^7 * 1.25 * 2^14 < 2^30).
constexpr int ExtraBits = 7;
constexpr int HorizontalShift = WeightBits - ExtraBits;
constexpr int VerticalShift = WeightBits + ExtraBits;
constexpr int Channels = 4;

// For every destination index along one axis: a window of taps consecutive
// source indices from start, and their weights. All windows have the same
// number of taps (padded with zero weights) so the inner loops run a fixed count.
struct AxisWeights {
    int taps = 0;
    std::vector<int> start;
    std::vector<int> weights;
};

// Raw taps of one destination index, before edge clamping and normalising.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// Maps destination pixel centres onto the source: (i + 0.5) * n / m - 0.5.
double SourceCentre(int i, int n, int m) {
    return (i + 0.5) * n / m - 0.5;
}

void LinearTaps(int i, int n, int m, Taps& taps) {
    const double centre = SourceCentre(i, n, m);
    const double base = std::floor(centre);
    const double f = centre - base;
    taps.first = int(base);
    taps.weights = {1.0 - f, f};
}

// Keys' cubic convolution kernel with a = -0.5.
double Keys(double x) {
    constexpr double a = -0.5;
    x = std::abs(x);
    if (x <= 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    return 0.0;
}

void CubicTaps(int i, int n, int m, Taps& taps) {
    // Shrinking stretches the kernel over as many source pixels as one
    // destination pixel covers, so that it filters instead of aliasing.
    const double scale = std::max(1.0, double(n) / m);
    const double support = 2.0 * scale;
    const double centre = SourceCentre(i, n, m);
    const int first = int(std::ceil(centre - support));
    const int last = int(std::floor(centre + support));
    taps.first = first;
    taps.weights.clear();
    for (int j = first; j <= last; ++j)
        taps.weights.push_back(Keys((j - centre) / scale));
}

void AreaTaps(int i, int n, int m, Taps& taps) {
    // Enlarging covers at most two source pixels per destination pixel: there
    // bilinear interpolation gives the smoother picture.
    if (n <= m) {
        LinearTaps(i, n, m, taps);
        return;
    }
    const double from = double(i) * n / m;
    const double to = double(i + 1) * n / m;
    const int first = int(std::floor(from));
    const int last = std::min(n, int(std::ceil(to))) - 1;
    taps.first = first;
    taps.weights.clear();
    for (int j = first; j <= last; ++j)
        taps.weights.push_back(std::max(0.0, std::min(to, j + 1.0) - std::max(from, double(j))));
}

// Clamps the taps to the edge pixels, normalises them and quantises them so
// that every window sums to exactly One.
template <typename MakeTaps> AxisWeights BuildWeights(int n, int m, MakeTaps makeTaps) {
    std::vector<std::vector<int>> windows(static_cast<size_t>(m));
    std::vector<int> starts(static_cast<size_t>(m));
    Taps taps;
    std::vector<double> dense;
    std::vector<int> quantised;
    int longest = 1;
    for (int i = 0; i < m; ++i) {
        makeTaps(i, n, m, taps);
        const int last = taps.first + int(taps.weights.size()) - 1;
        const int lo = std::clamp(taps.first, 0, n - 1);
        const int hi = std::clamp(last, 0, n - 1);
        dense.assign(size_t(hi - lo + 1), 0.0);
        double total = 0;
        for (size_t k = 0; k < taps.weights.size(); ++k) {
            const int j = std::clamp(taps.first + int(k), 0, n - 1);
            dense[size_t(j - lo)] += taps.weights[k];
            total += taps.weights[k];
        }

        quantised.assign(dense.size(), 0);
        int sum = 0;
        size_t largest = 0;
        for (size_t k = 0; k < dense.size(); ++k) {
            quantised[k] = int(std::lround(dense[k] / total * One));
            sum += quantised[k];
            if (std::abs(dense[k]) > std::abs(dense[largest]))
                largest = k;
        }
        quantised[largest] += One - sum;

        size_t begin = 0;
        size_t end = quantised.size();
        while (begin + 1 < end && quantised[begin] == 0)
            ++begin;
        while (end > begin + 1 && quantised[end - 1] == 0)
            --end;
        starts[size_t(i)] = lo + int(begin);
        windows[size_t(i)].assign(quantised.begin() + std::ptrdiff_t(begin), quantised.begin() + std::ptrdiff_t(end));
        longest = std::max(longest, int(end - begin));
    }

    // A short window near the far edge starts earlier instead of reaching past
    // the last source index; the starts stay in increasing order.
    AxisWeights axis;
    axis.taps = longest;
    axis.start.resize(size_t(m));
    axis.weights.assign(size_t(m) * size_t(longest), 0);
    for (int i = 0; i < m; ++i) {
        const auto& window = windows[size_t(i)];
        const int start = std::min(starts[size_t(i)], n - longest);
        axis.start[size_t(i)] = start;
        std::copy(window.begin(), window.end(),
                  axis.weights.begin() +
                      std::ptrdiff_t(size_t(i) * size_t(longest) + size_t(starts[size_t(i)] - start)));
    }
    return axis;
}

AxisWeights WeightsFor(BitmapInterpolationMode mode, int n, int m) {
    switch (mode) {
    case BitmapInterpolationMode::Cubic:
        return BuildWeights(n, m, CubicTaps);
    case BitmapInterpolationMode::Fant:
        return BuildWeights(n, m, AreaTaps);
    case BitmapInterpolationMode::Linear:
    case BitmapInterpolationMode::NearestNeighbor:
        break;
    }
    return BuildWeights(n, m, LinearTaps);
}

// The source index whose pixel contains the destination pixel's centre.
std::vector<int> NearestIndices(int n, int m) {
    std::vector<int> indices(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i)
        indices[size_t(i)] = int(std::min<std::int64_t>(n - 1, (2 * std::int64_t(i) + 1) * n / (2 * std::int64_t(m))));
    return indices;
}

QImage ResizeNearest(const QImage& source, QImage& result) {
    const std::vector<int> columns = NearestIndices(source.width(), result.width());
    const std::vector<int> rows = NearestIndices(source.height(), result.height());
    for (int y = 0; y < result.height(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(source.constScanLine(rows[size_t(y)]));
        auto* out = reinterpret_cast<quint32*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            out[x] = in[columns[size_t(x)]];
    }
    return result;
}

// Horizontal pass over one source row, in channels with ExtraBits of fraction
// and not yet clamped, so that the vertical pass rounds only once.
void FilterRow(const quint32* in, const AxisWeights& axis, std::int32_t* out) {
    const int width = int(axis.start.size());
    const int taps = axis.taps;
    const int* starts = axis.start.data();
    const int* weights = axis.weights.data();
    constexpr std::int32_t half = 1 << (HorizontalShift - 1);
    for (int x = 0; x < width; ++x) {
        const int* w = weights + size_t(x) * size_t(taps);
        const quint32* px = in + starts[x];
        std::int32_t b = 0, g = 0, r = 0, a = 0;
        for (int k = 0; k < taps; ++k) {
            const quint32 p = px[k];
            b += w[k] * std::int32_t(p & 0xff);
            g += w[k] * std::int32_t((p >> 8) & 0xff);
            r += w[k] * std::int32_t((p >> 16) & 0xff);
            a += w[k] * std::int32_t(p >> 24);
        }
        out[0] = (b + half) >> HorizontalShift;
        out[1] = (g + half) >> HorizontalShift;
        out[2] = (r + half) >> HorizontalShift;
        out[3] = (a + half) >> HorizontalShift;
        out += Channels;
    }
}

int ToChannel(std::int32_t sum) {
    constexpr std::int32_t half = 1 << (VerticalShift - 1);
    return std::clamp((sum + half) >> VerticalShift, 0, 255);
}

// Vertical pass, pulling horizontally filtered rows as it needs them. The
// windows move down monotonically and hold taps rows, so a ring of taps rows
// computes every source row once at most, and rows no window uses not at all.
void Resample(const QImage& source, const AxisWeights& horizontal, const AxisWeights& vertical, QImage& result) {
    const int width = result.width();
    const int height = result.height();
    const size_t rowLength = size_t(width) * Channels;
    const int ring = vertical.taps;
    std::vector<std::int32_t> rows(size_t(ring) * rowLength);
    std::vector<int> rowInSlot(size_t(ring), -1);
    std::vector<std::int32_t> sums(rowLength);

    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const int* w = vertical.weights.data() + size_t(y) * size_t(vertical.taps);
        for (int k = 0; k < vertical.taps; ++k) {
            const int sourceRow = vertical.start[size_t(y)] + k;
            const size_t slot = size_t(sourceRow % ring);
            std::int32_t* in = rows.data() + slot * rowLength;
            if (rowInSlot[slot] != sourceRow) {
                FilterRow(reinterpret_cast<const quint32*>(source.constScanLine(sourceRow)), horizontal, in);
                rowInSlot[slot] = sourceRow;
            }
            const std::int32_t weight = w[k];
            for (size_t i = 0; i < rowLength; ++i)
                sums[i] += weight * in[i];
        }
        // Clamped to 0..255, and colour kept within alpha as premultiplied
        // pixels require after the cubic kernel's overshoot.
        auto* out = reinterpret_cast<quint32*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::int32_t* s = sums.data() + size_t(x) * Channels;
            const int a = ToChannel(s[3]);
            const int r = std::min(a, ToChannel(s[2]));
            const int g = std::min(a, ToChannel(s[1]));
            const int b = std::min(a, ToChannel(s[0]));
            out[x] = (quint32(a) << 24) | (quint32(r) << 16) | (quint32(g) << 8) | quint32(b);
        }
    }
}

} // namespace

QImage ResizeBitmap(const QImage& source, int width, int height, BitmapInterpolationMode mode) {
    if (source.isNull() || width < 1 || height < 1)
        return {};
    const QImage input = ToBitmap(source);
    QImage result(width, height, BitmapFormat);
    if (input.isNull() || result.isNull())
        return {};

    if (mode == BitmapInterpolationMode::NearestNeighbor)
        return ResizeNearest(input, result);

    try {
        const AxisWeights horizontal = WeightsFor(mode, input.width(), width);
        const AxisWeights vertical = WeightsFor(mode, input.height(), height);
        Resample(input, horizontal, vertical, result);
    } catch (const std::bad_alloc&) {
        // Too large for the working buffers: no picture rather than no app.
        return {};
    }
    return result;
}

} // namespace mq::platform
