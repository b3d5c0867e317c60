/*
 * Plays one random host action at a time on a randomly picked instance: a round of reads, a
 * parameter write, a toggle of "Active", bypass or transport, or a value no decent host would
 * send. automationStep gives up with false if the instance is in a quiet period; otherwise one
 * draw selects the action. Actions that alter state run inside change(), the reads do not. The
 * list of instances must not be empty.
 */
#include "SoakRun.h"

#include <cmath>

namespace soak {

// ---- Automation: every parameter, "Active", the bypass, the transport ----

namespace {

const int32_t kStepCounts[kParameters] = {2, 4, 2, 1, 2, 2};

} // namespace

float randomValue(Rng& rng, int32_t parameter) {
    const int32_t steps = kStepCounts[parameter];
    // Seven times in ten a stepped parameter lands exactly on a step: with 4 steps, below() gives
    // 0 to 3 and the division by 3 makes 0, 1/3, 2/3 or 1. Testing steps > 1 first keeps the
    // divisor from being zero.
    if (steps > 1 && rng.chance(0.7))
        return static_cast<float>(rng.below(steps)) / static_cast<float>(steps - 1);
    return static_cast<float>(rng.uniform());
}

bool quiet(const Instance& in) {
    return in.seconds.load(std::memory_order_relaxed) < in.quietUntil.load(std::memory_order_relaxed);
}

bool automationStep(std::vector<std::unique_ptr<Instance>>& instances, Rng& rng, Totals& totals) {
    Instance& in = *instances[rng.below(static_cast<uint32_t>(instances.size()))];
    AEffect* fx = in.host.effect;
    if (quiet(in)) return false;
    // One step in fifty opens a quiet period of 1.5 to 4 s on the instance's own clock. The
    // present action still goes ahead; later steps here and in chunkStep skip the instance until
    // the time is reached.
    if (rng.chance(0.02))
        in.quietUntil.store(in.seconds.load(std::memory_order_relaxed) + rng.range(1.5, 4.0),
                            std::memory_order_relaxed);
    const double pick = rng.uniform();
    if (pick < 0.12) { // reads a host makes all the time: no change, no lock
        char text[256] = {};
        const int32_t p = static_cast<int32_t>(rng.below(kParameters));
        fx->getParameter(fx, p);
        dispatch(fx, effGetParamDisplay, p, 0, text);
        dispatch(fx, effGetParamLabel, p, 0, text);
        dispatch(fx, effGetParamName, p, 0, text);
        VstParameterProperties properties{};
        dispatch(fx, effGetParameterProperties, p, 0, &properties);
        totals.reads.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    change(in, [&] {
        // The limits are cumulative and reads took the first 0.12, so plain writes get 0.60 - 0.12
        // = 48% of the steps.
        if (pick < 0.60) {
            const int32_t p = static_cast<int32_t>(rng.below(kParameters));
            fx->setParameter(fx, p, randomValue(rng, p));
            totals.parameterWrites.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.75) {
            fx->setParameter(fx, kParamActive, fx->getParameter(fx, kParamActive) < 0.5f ? 1.0f : 0.0f);
            totals.activeToggles.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.87) {
            in.bypass = !in.bypass;
            dispatch(fx, effSetBypass, 0, in.bypass ? 1 : 0);
            totals.bypassToggles.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.92) {
            // A hostile host's values: outside 0..1, huge, tiny, no number at all.
            const float bad[] = {-0.25f,
                                 1.5f,
                                 -1e30f,
                                 1e30f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -0.0f};
            fx->setParameter(fx, static_cast<int32_t>(rng.below(kParameters)),
                             bad[rng.below(std::size(bad))]);
            totals.hostileValues.fetch_add(1, std::memory_order_relaxed);
        } else {
            in.host.playing.store(!in.host.playing.load());
            totals.transportToggles.fetch_add(1, std::memory_order_relaxed);
        }
    });
    return true;
}

} // namespace soak
