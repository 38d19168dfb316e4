// Which requests of a page a newer one has overtaken: the page sends its id
// ("client") and a counter ("seq") with every render, and a request whose
// counter is below the highest seen from that page is not worth rendering.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "serve/query_parameters.h"

namespace lumivex::tool {

class SupersedeBoard {
public:
    void note(const ExploreQuery& query) {
        if (query.client.empty()) return;
        const std::lock_guard hold(lock_);
        uint64_t& latest = latest_[query.client];
        latest = std::max(latest, query.seq);
    }
    bool overtaken(const ExploreQuery& query) const {
        if (query.client.empty()) return false;
        const std::lock_guard hold(lock_);
        const auto found = latest_.find(query.client);
        return found != latest_.end() && found->second > query.seq;
    }

private:
    mutable std::mutex lock_;
    std::map<std::string, uint64_t> latest_;
};

}  // namespace lumivex::tool
