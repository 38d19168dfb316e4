// ICtCp and Delta E ITP against values worked from BT.2100's matrices and
// PQ curve and BT.2124's formula outside the code (by hand and a few lines of
// arithmetic in another language), typed in here.
#include <gtest/gtest.h>

#include <array>

#include "metrics/ictcp.h"

namespace lumivex::tool::test {
namespace {

TEST(Ictcp, OfAbsoluteLightFollowsBt2100) {
    const struct {
        std::array<double, 3> rgb, ictcp;
    } cases[] = {
        // A neutral: L = M = S (each matrix row sums to 4096), so Ct = Cp = 0
        // and I is PQ(100 / 10000) = 0.50808.
        {{100, 100, 100}, {0.5080784, 0, 0}},
        {{200, 200, 200}, {0.5791332, 0, 0}},
        // The BT.2020 primaries at 100 cd/m^2: each column of the matrices.
        {{100, 0, 0}, {0.3817697, -0.1123606, 0.3716381}},
        {{0, 100, 0}, {0.4601433, -0.3876045, -0.1087298}},
        {{0, 0, 100}, {0.2874482, 0.2515200, -0.2160710}},
        // Black (PQ's c1 to the m2), and a negative channel taken as 0
        // (not left to darken L, M and S).
        {{0, 0, 0}, {0.00000073, 0, 0}},
        {{0, 100, 100}, {0.4728353, -0.0281217, -0.1513866}},
        {{-20, 100, 100}, {0.4728353, -0.0281217, -0.1513866}},
    };
    for (const auto& c : cases) {
        const std::array<double, 3> got = ictcpFromNits(c.rgb);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], c.ictcp[k], 2e-7) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2] << " #" << k;
    }
}

TEST(Ictcp, DeltaEItpWeighsCtByHalf) {
    const struct {
        std::array<double, 3> a, b;
        double deltaE;
    } cases[] = {
        {{0.5, 0.1, 0.2}, {0.5, 0.1, 0.2}, 0},
        {{0.6, 0, 0}, {0.5, 0, 0}, 72},     // 720 x 0.1
        {{0.5, 0.1, 0}, {0.5, 0, 0}, 36},   // 720 x 0.1 / 2
        {{0.5, 0, -0.1}, {0.5, 0, 0}, 72},  // 720 x 0.1
        {{0.53, 0.08, 0}, {0.5, 0, 0}, 36},  // 720 x sqrt(0.03^2 + 0.04^2)
    };
    for (const auto& c : cases) EXPECT_NEAR(deltaEItp(c.a, c.b), c.deltaE, 1e-9) << c.deltaE;
}

TEST(Ictcp, DeltaEItpOfLight) {
    const struct {
        std::array<double, 3> a, b;
        double deltaE;
    } cases[] = {
        {{100, 100, 100}, {100, 100, 100}, 0},
        // Two greys: 720 x (PQ(0.02) - PQ(0.01)).
        {{100, 100, 100}, {200, 200, 200}, 51.159473},
        {{100, 0, 0}, {100, 100, 100}, 285.491574},
        {{1000, 200, 50}, {900, 210, 60}, 16.970210},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(deltaEItp(ictcpFromNits(c.a), ictcpFromNits(c.b)), c.deltaE, 1e-5) << c.deltaE;
}

}  // namespace
}  // namespace lumivex::tool::test
