#pragma once
// Moving one property of a sound from a start value to an end value along a curve, as the
// caller reports progress from 0 to 1 (the modifier keeps no clock): the fader, panner and
// pitch bender of a source handle, the engine's master-gain fader and a music channel's
// volume fader. GAAudioInterruptTargetGroup passes mute and enable switches to a set of
// objects at once.

#include <memory>
#include <vector>

#include "audio/GAProtocols.h"

namespace ge2d::platform {

class GASoundSource;
class GASoundEngine;
class GALongAudioSource;

class GAAudioInterruptTargetGroup : public GAAudioInterruptProtocol {
public:
    GAAudioInterruptTargetGroup() { _children.reserve(32); }

    // The target takes the group's current switches, then joins it.
    void addAudioInterruptTarget(std::shared_ptr<GAAudioInterruptProtocol> target);
    void removeAudioInterruptTarget(const GAAudioInterruptProtocol* target);

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

private:
    bool _mute = false;
    bool _enabled = true;
    std::vector<std::shared_ptr<GAAudioInterruptProtocol>> _children;
};

enum GAInterpolationType {
    kGAInterpolationLinear = 0,
    kGAInterpolationSCurve = 1,
    kGAInterpolationExponential = 2
};

class GAFloatInterpolator {
public:
    GAFloatInterpolator(int type, float startVal, float endVal)
        : _start(startVal), _end(endVal), _type(type) {}

    // The value at t (usually 0..1); t >= 1 gives the end value; an unknown type gives 0.
    float interpolate(float t) const;

    float start() const { return _start; }
    void setStart(float v) { _start = v; }
    float end() const { return _end; }
    void setEnd(float v) { _end = v; }
    int interpolationType() const { return _type; }
    void setInterpolationType(int type) { _type = type; }

private:
    float _start;
    float _end;
    int _type;
};

class GAPropertyModifier {
public:
    GAPropertyModifier(std::shared_ptr<void> target, int interpolationType, float startVal, float endVal);
    virtual ~GAPropertyModifier() = default;

    // Sets the property to the value at t; at t >= 1 the end value, then (when asked) stops
    // the target.
    void modify(float t);

    float startValue() const { return _startValue; }
    void setStartValue(float v);
    float endValue() const { return _endValue; }
    void setEndValue(float v);
    int interpolationType() const { return _interpolator.interpolationType(); }
    void setInterpolationType(int type) { _interpolator.setInterpolationType(type); }
    bool stopTargetWhenComplete() const { return _stopTargetWhenComplete; }
    void setStopTargetWhenComplete(bool stop) { _stopTargetWhenComplete = stop; }

protected:
    virtual void setTargetProperty(float) {}
    virtual float getTargetProperty() const { return 0.0f; }
    virtual void stopTarget() {}

private:
    GAFloatInterpolator _interpolator;
    float _startValue;
    float _endValue;
    std::shared_ptr<void> _target;  // kept alive while the modifier lives
    bool _stopTargetWhenComplete = false;
};

class GASoundSourceFader : public GAPropertyModifier {
public:
    GASoundSourceFader(std::shared_ptr<GASoundSource> source, int type, float startVal, float endVal);

protected:
    void setTargetProperty(float v) override;
    float getTargetProperty() const override;
    void stopTarget() override;
    std::shared_ptr<GASoundSource> _source;
};

class GASoundSourcePanner : public GASoundSourceFader {
public:
    using GASoundSourceFader::GASoundSourceFader;

protected:
    void setTargetProperty(float v) override;
    float getTargetProperty() const override;
};

class GASoundSourcePitchBender : public GASoundSourceFader {
public:
    using GASoundSourceFader::GASoundSourceFader;

protected:
    void setTargetProperty(float v) override;
    float getTargetProperty() const override;
};

class GASoundEngineFader : public GAPropertyModifier {
public:
    GASoundEngineFader(std::shared_ptr<GASoundEngine> engine, int type, float startVal, float endVal);

protected:
    void setTargetProperty(float v) override;
    float getTargetProperty() const override;
    void stopTarget() override;

private:
    std::shared_ptr<GASoundEngine> _engine;
};

class GALongAudioSourceFader : public GAPropertyModifier {
public:
    GALongAudioSourceFader(std::shared_ptr<GALongAudioSource> source, int type, float startVal, float endVal);

protected:
    void setTargetProperty(float v) override;
    float getTargetProperty() const override;
    // A music channel is paused, not stopped, at the end of its fade.
    void stopTarget() override;

private:
    std::shared_ptr<GALongAudioSource> _source;
};

}  // namespace ge2d::platform
