/*
 * RangeControl keeps min no greater than max and the position inside that range. Each setter
 * notifies the observer only on a real change. setPosition runs onChange whether code or the
 * operator moved the position. The user entry points first check that the control accepts input.
 * userPress and userRelease track the drag with held_.
 */
#include "platform/bars.h"

#include <algorithm>
#include <utility>

namespace audiodsp {

RangeControl::RangeControl(Form& form, Control* parent, std::string name, int min, int max)
    : Control(form, parent, std::move(name)), min_(min), max_(std::max(min, max)), position_(min) {
  setFocusable(true);
}

void RangeControl::setRange(int min, int max) {
  max = std::max(min, max);
  if (min != min_ || max != max_) {
    min_ = min;
    max_ = max;
    notify(Property::Range);
  }
  // Reclamps even when the range did not change. A position of 80 under setRange(0, 50) moves to
  // 50 and runs onChange.
  setPosition(position_);
}

void RangeControl::setPosition(int p) {
  p = std::clamp(p, min_, max_);
  if (p == position_) return;
  position_ = p;
  notify(Property::Position);
  if (onChange) onChange();
}

void RangeControl::setOrientation(Orientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  notify(Property::Geometry);
}

void RangeControl::userSetPosition(int p) {
  if (!acceptsInput()) return;
  // Taking the focus runs the exit handler of the old control, which may disable or hide this one,
  // so input is checked again.
  if (!takeFocusFromUser() || !acceptsInput()) return;
  setPosition(p);
}

void RangeControl::userPress() {
  if (!acceptsInput() || held_) return;
  held_ = true;
  if (onPress) onPress();
}

void RangeControl::userRelease() {
  // Release does not check acceptsInput, so a drag still ends if the control was disabled during
  // it.
  if (!held_) return;
  held_ = false;
  if (onRelease) onRelease();
}

ScrollBar::ScrollBar(Form& form, Control* parent, std::string name)
    : RangeControl(form, parent, std::move(name), 0, 100) {}

TrackBar::TrackBar(Form& form, Control* parent, std::string name)
    : RangeControl(form, parent, std::move(name), 0, 10) {}

}  // namespace audiodsp
