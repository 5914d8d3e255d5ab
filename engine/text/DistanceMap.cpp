// Signed distance maps of glyph images, for labels drawn with a distance-field shader.
// Distances come from an anti-aliased Euclidean distance transform: each pixel carries the
// offset to its nearest edge pixel, and the distance adds the sub-pixel position of the
// edge inside that pixel, estimated from its coverage and the local gradient.

#include <algorithm>
#include <cmath>
#include <vector>

#include "text/FontFreeType.h"

namespace ge2d {

namespace {

constexpr double kFar = 1000000.0;
constexpr double kSqrt2 = 1.4142136;

struct Field {
    int width = 0, height = 0;
    std::vector<double> coverage;
    std::vector<double> gx, gy;
};

void computeGradient(Field& f) {
    const int w = f.width;
    f.gx.assign(f.coverage.size(), 0.0);
    f.gy.assign(f.coverage.size(), 0.0);
    for (int y = 1; y < f.height - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const int k = y * w + x;
            const double a = f.coverage[k];
            if (a <= 0.0 || a >= 1.0) continue;
            const double* c = f.coverage.data();
            const double tl = c[k - w - 1], t = c[k - w], tr = c[k - w + 1];
            const double l = c[k - 1], r = c[k + 1];
            const double bl = c[k + w - 1], b = c[k + w], br = c[k + w + 1];
            double gx = (tr + kSqrt2 * r + br) - (tl + kSqrt2 * l + bl);
            double gy = (tr + kSqrt2 * b + br) - (tl + kSqrt2 * t + bl);
            const double length = std::sqrt(gx * gx + gy * gy);
            if (length > 0.0) gx /= length, gy /= length;
            f.gx[k] = gx;
            f.gy[k] = gy;
        }
    }
}

// Distance from a pixel's centre to the edge crossing it, for coverage a and edge normal g.
double edgeDistance(double gx, double gy, double a) {
    if (gx == 0.0 || gy == 0.0) return 0.5 - a;
    const double length = std::sqrt(gx * gx + gy * gy);
    gx = std::fabs(gx / length);
    gy = std::fabs(gy / length);
    if (gx < gy) std::swap(gx, gy);
    const double a1 = 0.5 * gy / gx;
    if (a < a1) return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    if (a < 1.0 - a1) return (0.5 - a) * gx;
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

// Distances of the pixels outside the shape to its edge (0 inside).
std::vector<double> transform(const Field& f) {
    const int w = f.width, h = f.height;
    const size_t n = f.coverage.size();
    std::vector<double> dist(n, kFar);
    std::vector<int> dx(n, 0), dy(n, 0);
    for (size_t k = 0; k < n; ++k) {
        const double a = f.coverage[k];
        if (a >= 1.0)
            dist[k] = 0.0;
        else if (a > 0.0)
            dist[k] = edgeDistance(f.gx[k], f.gy[k], a);
    }
    auto distanceVia = [&](int k, int ox, int oy) {
        const int closest = k - ox - oy * w;
        const double a = std::clamp(f.coverage[closest], 0.0, 1.0);
        if (ox == 0 && oy == 0) return edgeDistance(f.gx[closest], f.gy[closest], a);
        return std::sqrt(static_cast<double>(ox * ox + oy * oy)) + edgeDistance(ox, oy, a);
    };
    // Offers pixel k the nearest edge of its neighbour at (x + sx, y + sy).
    auto relax = [&](int x, int y, int sx, int sy) -> bool {
        const int nx = x + sx, ny = y + sy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) return false;
        const int k = y * w + x, m = ny * w + nx;
        if (dist[m] >= kFar || dist[k] <= 0.0) return false;
        const int ox = dx[m] - sx, oy = dy[m] - sy;
        const double d = distanceVia(k, ox, oy);
        if (d < dist[k] - 0.001) {
            dist[k] = d;
            dx[k] = ox;
            dy[k] = oy;
            return true;
        }
        return false;
    };
    bool changed = true;
    while (changed) {
        changed = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                changed |= relax(x, y, 0, -1);
                changed |= relax(x, y, -1, -1);
                changed |= relax(x, y, 1, -1);
                changed |= relax(x, y, -1, 0);
            }
            for (int x = w - 1; x >= 0; --x) changed |= relax(x, y, 1, 0);
        }
        for (int y = h - 1; y >= 0; --y) {
            for (int x = w - 1; x >= 0; --x) {
                changed |= relax(x, y, 0, 1);
                changed |= relax(x, y, 1, 1);
                changed |= relax(x, y, -1, 1);
                changed |= relax(x, y, 1, 0);
            }
            for (int x = 0; x < w; ++x) changed |= relax(x, y, -1, 0);
        }
    }
    for (double& d : dist) d = std::max(d, 0.0);
    return dist;
}

}  // namespace

std::vector<unsigned char> makeDistanceMap(const unsigned char* image, long width, long height) {
    if (!image || width <= 0 || height <= 0) return {};
    constexpr int spread = FontFreeType::kDistanceMapSpread;
    Field f;
    f.width = static_cast<int>(width) + 2 * spread;
    f.height = static_cast<int>(height) + 2 * spread;
    f.coverage.assign(static_cast<size_t>(f.width) * f.height, 0.0);
    // The glyph sits `spread` pixels in from every side, as the atlas expects.
    for (long row = 0; row < height; ++row)
        for (long col = 0; col < width; ++col)
            f.coverage[static_cast<size_t>((row + spread) * f.width + col + spread)] =
                image[row * width + col] / 255.0;

    computeGradient(f);
    const std::vector<double> outside = transform(f);
    for (double& a : f.coverage) a = 1.0 - a;
    computeGradient(f);
    const std::vector<double> inside = transform(f);

    std::vector<unsigned char> map(f.coverage.size());
    for (size_t k = 0; k < map.size(); ++k) {
        const double v = 128.0 - 16.0 * (outside[k] - inside[k]);
        map[k] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
    }
    return map;
}

}  // namespace ge2d
