// One visit per frame of a tree of 10,000 nodes (a root, 100 branches of 99 leaves each),
// with a share of the nodes moved, rotated and scaled before each visit. The argument is
// that share in percent: 100 recomputes every model-view matrix, 0 measures the walk alone.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/base/AutoreleasePool.h"
#include "core/math/Mat4.h"
#include "scene/Node.h"

namespace {

constexpr int kBranches = 100;
constexpr int kLeavesPerBranch = 99;

struct Tree {
    ge2d::Node* root = nullptr;
    std::vector<ge2d::Node*> nodes;  // every node but the root
};

Tree buildTree() {
    Tree tree;
    tree.root = ge2d::Node::create();
    tree.root->retain();
    for (int b = 0; b < kBranches; ++b) {
        ge2d::Node* branch = ge2d::Node::create();
        branch->setContentSize(ge2d::Size(64, 64));
        branch->setAnchorPoint(ge2d::Vec2(0.5f, 0.5f));
        tree.root->addChildWithZOrder(branch, b % 3 - 1);
        tree.nodes.push_back(branch);
        for (int l = 0; l < kLeavesPerBranch; ++l) {
            ge2d::Node* leaf = ge2d::Node::create();
            leaf->setContentSize(ge2d::Size(16, 16));
            leaf->setAnchorPoint(ge2d::Vec2(0.5f, 0.5f));
            branch->addChildWithZOrder(leaf, l % 5 - 2);
            tree.nodes.push_back(leaf);
        }
    }
    ge2d::PoolManager::getInstance()->getCurrentPool()->clear();
    return tree;
}

void BM_NodeVisit(benchmark::State& state) {
    Tree tree = buildTree();
    const size_t total = tree.nodes.size() + 1;
    const size_t step = state.range(0) > 0 ? static_cast<size_t>(100 / state.range(0)) : 0;
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        if (step > 0) {
            for (size_t i = 0; i < tree.nodes.size(); i += step) {
                ge2d::Node* node = tree.nodes[i];
                node->setPositionXY(static_cast<float>(i % 720) + t, static_cast<float>(i % 1280) - t);
                node->setRotation(t * 30.0f + static_cast<float>(i));
                node->setScale(1.0f + 0.001f * static_cast<float>(i % 7));
            }
        }
        tree.root->visit(nullptr, ge2d::Mat4::IDENTITY, 0);
        benchmark::DoNotOptimize(tree.nodes.back()->getModelViewTransform().m[12]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * total));
    state.counters["nodes"] = static_cast<double>(total);
    tree.root->release();
}

BENCHMARK(BM_NodeVisit)->Arg(100)->Arg(10)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
