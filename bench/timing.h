#pragma once

// A small timer harness: a measure and its limit are run alternately on the
// same data, each sample is the mean of `inner` calls, and the figure of each
// side is the median of its samples. Sampling stops after maxSamples or once
// both sides have minSamples and the time budget is spent.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace tarvena::bench {

inline double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Plan {
    int minSamples = 5;
    int maxSamples = 31;
    double budgetMs = 3000; // for both sides together
    int inner = 1;          // calls per sample
    int warmup = 1;         // untimed samples per side first
};

struct Pair {
    double programMs = 0; // median time of one call
    double limitMs = 0;
    int samples = 0;
};

// setup runs untimed before every call of its side (e.g. to undo the previous call).
struct Side {
    std::function<void()> call;
    std::function<void()> setup;
};

inline double sample(const Side& side, int inner) {
    double total = 0;
    for (int i = 0; i < inner; ++i) {
        if (side.setup)
            side.setup();
        const double t0 = nowMs();
        side.call();
        total += nowMs() - t0;
    }
    return total / inner;
}

inline Pair measurePair(const Side& program, const Side& limit, const Plan& plan) {
    for (int i = 0; i < plan.warmup; ++i) {
        sample(program, 1);
        sample(limit, 1);
    }
    std::vector<double> p, l;
    const double start = nowMs();
    for (int s = 0; s < plan.maxSamples; ++s) {
        // Alternate which side goes first, so neither always follows the other.
        if (s % 2 == 0) {
            p.push_back(sample(program, plan.inner));
            l.push_back(sample(limit, plan.inner));
        } else {
            l.push_back(sample(limit, plan.inner));
            p.push_back(sample(program, plan.inner));
        }
        if (s + 1 >= plan.minSamples && nowMs() - start > plan.budgetMs)
            break;
    }
    return {median(p), median(l), int(p.size())};
}

// The program's side against several limits at once: every side runs once a
// round, the order rotated each round so that each side takes every place.
// One Pair per limit, the program's median the same in each.
inline std::vector<Pair> measureAgainst(const Side& program, const std::vector<Side>& limits,
                                        const Plan& plan) {
    std::vector<const Side*> sides{&program};
    for (const Side& limit : limits)
        sides.push_back(&limit);
    for (int i = 0; i < plan.warmup; ++i)
        for (const Side* side : sides)
            sample(*side, 1);
    std::vector<std::vector<double>> times(sides.size());
    const double start = nowMs();
    for (int s = 0; s < plan.maxSamples; ++s) {
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t at = (k + size_t(s)) % sides.size();
            times[at].push_back(sample(*sides[at], plan.inner));
        }
        if (s + 1 >= plan.minSamples && nowMs() - start > plan.budgetMs)
            break;
    }
    std::vector<Pair> pairs;
    for (size_t k = 1; k < sides.size(); ++k)
        pairs.push_back({median(times[0]), median(times[k]), int(times[0].size())});
    return pairs;
}

} // namespace tarvena::bench
