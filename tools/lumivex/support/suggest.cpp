#include "support/suggest.h"

#include <algorithm>

namespace lumivex::tool {

size_t editDistance(const std::string& a, const std::string& b) {
    // Optimal string alignment: Levenshtein plus transpositions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::optional<std::string> nearest(const std::string& word, const std::vector<std::string>& candidates) {
    const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    std::optional<std::string> best;
    size_t bestDistance = 0;
    for (const std::string& c : candidates) {
        const size_t distance = editDistance(word, c);
        if (distance > 2 || 2 * distance >= letters) continue;
        if (!best || distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace lumivex::tool
