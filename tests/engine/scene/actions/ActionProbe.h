#pragma once
// Test actions that record what they are told into a shared log: "name:t" for every
// update (t printed with %g), "name:start" and "name:stop".

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"

namespace ge2d::test {

using Log = std::vector<std::string>;

inline std::string fmtT(float t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", t);
    return buf;
}

// An interval action of its own duration; optionally not copyable or not reversible.
class Probe : public ActionInterval {
public:
    static Probe* create(float d, Log* log, std::string name, bool reversible = true, bool clonable = true) {
        auto* p = new Probe();
        p->initWithDuration(d);
        p->_log = log;
        p->_name = std::move(name);
        p->_reversible = reversible;
        p->_clonable = clonable;
        p->autorelease();
        return p;
    }
    void startWithTarget(Node* target) override {
        _log->push_back(_name + ":start");
        ActionInterval::startWithTarget(target);
    }
    void update(float t) override {
        lastT = t;
        _log->push_back(_name + ":" + fmtT(t));
    }
    void stop() override {
        _log->push_back(_name + ":stop");
        ActionInterval::stop();
    }
    Probe* clone() const override {
        return _clonable ? create(_duration, _log, _name + "+", _reversible, _clonable) : nullptr;
    }
    Probe* reverse() const override {
        return _reversible ? create(_duration, _log, _name + "'", _reversible, _clonable) : nullptr;
    }
    const std::string& name() const { return _name; }
    float lastT = -1;

private:
    Log* _log = nullptr;
    std::string _name;
    bool _reversible = true;
    bool _clonable = true;
};

// A CallFunc that logs "name" when it runs, then runs an optional extra.
inline CallFunc* logCall(Log* log, const std::string& name, std::function<void()> extra = nullptr) {
    return CallFunc::create([log, name, extra] {
        log->push_back(name);
        if (extra) extra();
    });
}

}  // namespace ge2d::test
