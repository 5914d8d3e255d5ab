/*
 * Turns reported progress into a property value: modify() asks the interpolator for the value at t
 * and hands it to a virtual setter, which each subclass forwards to gain, pan, pitch, master gain
 * or channel volume. At the end it sets the exact end value and may stop the target through a
 * second virtual call. The target group is separate: it remembers its own mute and enable switches
 * and repeats each change to its children.
 */
#include "audio/GAPropertyModifier.h"

#include <algorithm>
#include <cmath>

#include "audio/GALongAudioSource.h"
#include "audio/GASoundEngine.h"
#include "audio/GASoundSource.h"

namespace ge2d::platform {

// --- target group --------------------------------------------------------------------------------

void GAAudioInterruptTargetGroup::addAudioInterruptTarget(std::shared_ptr<GAAudioInterruptProtocol> target) {
    if (!target) return;
    // A newcomer is brought in line here because the group's setters return early when nothing
    // changes, so a later call with the same value would never reach it.
    target->setMute(_mute);
    target->setEnabled(_enabled);
    _children.push_back(std::move(target));
}

void GAAudioInterruptTargetGroup::removeAudioInterruptTarget(const GAAudioInterruptProtocol* target) {
    // Removes each entry for this target, so one added twice goes completely. It keeps the
    // switches it last received.
    _children.erase(std::remove_if(_children.begin(), _children.end(),
                                   [target](const auto& child) { return child.get() == target; }),
                    _children.end());
}

void GAAudioInterruptTargetGroup::setMute(bool mute) {
    if (mute == _mute) return;
    _mute = mute;
    for (auto& child : _children) child->setMute(mute);
}

void GAAudioInterruptTargetGroup::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    for (auto& child : _children) child->setEnabled(enabled);
}

// --- interpolator ---------------------------------------------------------------------------------

float GAFloatInterpolator::interpolate(float t) const {
    // Only the upper end is bounded: a negative t goes on into the curve and can give values
    // outside the range.
    if (t >= 1.0f) return _end;
    const float span = _end - _start;
    switch (_type) {
        case kGAInterpolationLinear:
            return _start + span * t;
        case kGAInterpolationSCurve: {
            // Eases in and out: at t = 0.25 the factor is 0.0625 * 2.5 = 0.15625, at t = 0.5 it is
            // 0.5.
            const double td = t;
            return _start + span * static_cast<float>(td * td * (3.0 - 2.0 * td));
        }
        case kGAInterpolationExponential:
            if (_end > _start) {
                // At t = 0 the formula below gives 2^-10 - 0.001, slightly under zero, so the
                // start value is returned directly.
                if (t == 0.0f) return _start;
                return _start + span * (std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f);
            }
            // A falling value drops fast and then levels out: from 1 to 0, t = 0.5 gives 1 - (1 -
            // 2^-5) = 0.03125.
            return _start + span * (1.0f - std::pow(2.0f, -10.0f * t));
        default:
            return 0.0f;
    }
}

// --- modifiers -------------------------------------------------------------------------------------

GAPropertyModifier::GAPropertyModifier(std::shared_ptr<void> target, int interpolationType, float startVal,
                                       float endVal)
    : _interpolator(interpolationType, startVal, endVal),
      _startValue(startVal),
      _endValue(endVal),
      _target(std::move(target)) {}

void GAPropertyModifier::setStartValue(float v) {
    _startValue = v;
    _interpolator.setStart(v);
}

void GAPropertyModifier::setEndValue(float v) {
    // The end value is held twice: modify() uses this copy at t >= 1 and the interpolator's copy
    // before that, so both must change together.
    _endValue = v;
    _interpolator.setEnd(v);
}

void GAPropertyModifier::modify(float t) {
    if (t < 1.0f) {
        setTargetProperty(_interpolator.interpolate(t));
        return;
    }
    setTargetProperty(_endValue);
    if (_stopTargetWhenComplete) stopTarget();
}

GASoundSourceFader::GASoundSourceFader(std::shared_ptr<GASoundSource> source, int type, float startVal,
                                       float endVal)
    : GAPropertyModifier(source, type, startVal, endVal), _source(std::move(source)) {}

void GASoundSourceFader::setTargetProperty(float v) {
    _source->setGain(v);
}
float GASoundSourceFader::getTargetProperty() const {
    return _source->gain();
}
void GASoundSourceFader::stopTarget() {
    _source->stop();
}

void GASoundSourcePanner::setTargetProperty(float v) {
    _source->setPan(v);
}
float GASoundSourcePanner::getTargetProperty() const {
    return _source->pan();
}

void GASoundSourcePitchBender::setTargetProperty(float v) {
    _source->setPitch(v);
}
float GASoundSourcePitchBender::getTargetProperty() const {
    return _source->pitch();
}

GASoundEngineFader::GASoundEngineFader(std::shared_ptr<GASoundEngine> engine, int type, float startVal,
                                       float endVal)
    : GAPropertyModifier(engine, type, startVal, endVal), _engine(std::move(engine)) {}

void GASoundEngineFader::setTargetProperty(float v) {
    _engine->setMasterGain(v);
}
float GASoundEngineFader::getTargetProperty() const {
    return _engine->masterGain();
}
void GASoundEngineFader::stopTarget() {
    _engine->stopAllSounds();
}

GALongAudioSourceFader::GALongAudioSourceFader(std::shared_ptr<GALongAudioSource> source, int type,
                                               float startVal, float endVal)
    : GAPropertyModifier(source, type, startVal, endVal), _source(std::move(source)) {}

void GALongAudioSourceFader::setTargetProperty(float v) {
    _source->setVolume(v);
}
float GALongAudioSourceFader::getTargetProperty() const {
    return _source->volume();
}
void GALongAudioSourceFader::stopTarget() {
    _source->pause();
}

}  // namespace ge2d::platform
