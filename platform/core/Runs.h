#pragma once

#include <QtConcurrent>
#include <algorithm>
#include <type_traits>
#include <vector>

namespace mq::platform {

// Calls run(from, to) for each run of runLength items of [0, count), side by
// side on the worker threads, and gives the results back in the runs' order.
// A count that fits in one run is done on the calling thread.
template <typename Run> auto MapRuns(qsizetype count, qsizetype runLength, const Run& run) {
    using Result = std::invoke_result_t<const Run&, qsizetype, qsizetype>;
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < count; start += runLength)
        starts.push_back(start);
    std::vector<Result> results(starts.size());
    const auto one = [&](qsizetype start) {
        results[static_cast<std::size_t>(start / runLength)] = run(start, std::min(count, start + runLength));
    };
    if (starts.size() > 1)
        QtConcurrent::blockingMap(starts, one);
    else
        std::for_each(starts.begin(), starts.end(), one);
    return results;
}

} // namespace mq::platform
