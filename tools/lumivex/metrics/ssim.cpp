#include "metrics/ssim.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

// The window's weights along one axis; the 2-D weight is their product.
std::array<double, kSsimWindow> gaussianWeights() {
    std::array<double, kSsimWindow> w{};
    double sum = 0;
    for (int k = 0; k < kSsimWindow; ++k) {
        const double d = k - kSsimWindow / 2;
        w[static_cast<size_t>(k)] = std::exp(-d * d / (2 * kSsimSigma * kSsimSigma));
        sum += w[static_cast<size_t>(k)];
    }
    for (double& v : w) v /= sum;
    return w;
}

// The five moments a window needs: a, b, a^2, b^2 and ab.
constexpr int kMoments = 5;

}  // namespace

double ssim(const double* a, const double* b, uint32_t width, uint32_t height, double range) {
    if (width < kSsimWindow || height < kSsimWindow)
        throw ToolError("SSIM needs a picture of at least " + std::to_string(kSsimWindow) + "x" +
                        std::to_string(kSsimWindow) + " pixels");
    if (!(std::isfinite(range) && range > 0)) throw ToolError("the SSIM range is not a positive number");
    const std::array<double, kSsimWindow> w = gaussianWeights();
    const double c1 = (0.01 * range) * (0.01 * range), c2 = (0.03 * range) * (0.03 * range);
    const size_t outWidth = width - (kSsimWindow - 1), outHeight = height - (kSsimWindow - 1);
    // The rows filtered across, kept for the last kSsimWindow input rows.
    std::vector<double> ring(static_cast<size_t>(kSsimWindow) * kMoments * outWidth);
    auto ringRow = [&](size_t y, int moment) {
        return ring.data() + ((y % kSsimWindow) * kMoments + static_cast<size_t>(moment)) * outWidth;
    };
    double sum = 0;
    for (size_t y = 0; y < height; ++y) {
        const double* ra = a + y * width;
        const double* rb = b + y * width;
        for (size_t x = 0; x < outWidth; ++x) {
            double m[kMoments] = {0, 0, 0, 0, 0};
            for (size_t k = 0; k < kSsimWindow; ++k) {
                const double va = ra[x + k], vb = rb[x + k], wk = w[k];
                m[0] += wk * va;
                m[1] += wk * vb;
                m[2] += wk * va * va;
                m[3] += wk * vb * vb;
                m[4] += wk * va * vb;
            }
            for (int i = 0; i < kMoments; ++i) ringRow(y, i)[x] = m[i];
        }
        if (y + 1 < kSsimWindow) continue;
        const size_t top = y + 1 - kSsimWindow;
        for (size_t x = 0; x < outWidth; ++x) {
            double m[kMoments] = {0, 0, 0, 0, 0};
            for (size_t k = 0; k < kSsimWindow; ++k)
                for (int i = 0; i < kMoments; ++i) m[i] += w[k] * ringRow(top + k, i)[x];
            const double muA = m[0], muB = m[1];
            const double varA = m[2] - muA * muA, varB = m[3] - muB * muB, cov = m[4] - muA * muB;
            sum += (2 * muA * muB + c1) * (2 * cov + c2) / ((muA * muA + muB * muB + c1) * (varA + varB + c2));
        }
    }
    return sum / static_cast<double>(outWidth * outHeight);
}

}  // namespace lumivex::tool
