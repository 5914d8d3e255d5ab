// One ActionManager::update with 10,000 nodes, each running a RepeatForever of a
// Sequence of a DelayTime and a CallFunc.

#include <benchmark/benchmark.h>

#include <vector>

#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/ActionManager.h"
#include "core/base/AutoreleasePool.h"
#include "scene/Node.h"

namespace {

constexpr int kNodes = 10000;

void BM_ActionManagerUpdate(benchmark::State& state) {
    auto* manager = new ge2d::ActionManager();
    std::vector<ge2d::Node*> nodes(kNodes);
    long calls = 0;
    for (int i = 0; i < kNodes; ++i) {
        nodes[i] = ge2d::Node::create();
        nodes[i]->retain();
        // Delays spread over a few frames, so each frame fires a share of the callbacks.
        float delay = (1 + i % 6) / 60.0f;
        auto* timeline = ge2d::Sequence::create(ge2d::DelayTime::create(delay),
                                                ge2d::CallFunc::create([&calls] { ++calls; }), nullptr);
        manager->addAction(ge2d::RepeatForever::create(timeline), nodes[i], false);
    }
    ge2d::PoolManager::getInstance()->getCurrentPool()->clear();
    manager->update(1.0f / 60);  // starts every timeline
    for (auto _ : state) {
        manager->update(1.0f / 60);
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * kNodes);
    manager->release();
    for (ge2d::Node* n : nodes) n->release();
}
BENCHMARK(BM_ActionManagerUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
