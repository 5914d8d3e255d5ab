// One Scheduler::update with 10,000 per-frame update targets and 10,000 interval timers.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/base/Scheduler.h"

namespace {

class Target : public ge2d::Ref {
public:
    void update(float dt) { _sum += dt; }
    void tick(float dt) { _ticks += dt; }
    float value() const { return _sum + _ticks; }

private:
    float _sum = 0;
    float _ticks = 0;
};

constexpr int kTargets = 10000;

void BM_SchedulerUpdate(benchmark::State& state) {
    auto* scheduler = new ge2d::Scheduler();
    std::vector<Target*> updated(kTargets), timed(kTargets);
    for (int i = 0; i < kTargets; ++i) {
        updated[i] = new Target();
        // Mostly priority 0, as nodes register, with some negative and positive ones.
        int priority = (i % 10 == 0) ? -(i % 7) - 1 : (i % 10 == 1 ? (i % 5) + 1 : 0);
        scheduler->scheduleUpdate(updated[i], priority, false);
        timed[i] = new Target();
        // Intervals below the frame time, so every tick fires a share of the timers.
        float interval = 0.005f * static_cast<float>(i % 8);
        scheduler->scheduleSelectorForever(GE_SCHEDULE_SELECTOR(Target::tick), timed[i], interval, false);
    }
    scheduler->update(1.0f / 60);  // starts the timers
    for (auto _ : state) {
        scheduler->update(1.0f / 60);
    }
    benchmark::DoNotOptimize(updated[0]->value() + timed[0]->value());
    state.SetItemsProcessed(state.iterations() * 2 * kTargets);
    scheduler->release();
    for (Target* t : updated) t->release();
    for (Target* t : timed) t->release();
}
BENCHMARK(BM_SchedulerUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
