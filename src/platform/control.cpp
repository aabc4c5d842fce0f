/*
 * Control holds a control's state. Every setter compares the new value with the stored one and
 * notifies the single observer only on a change. Visibility and input acceptance combine the flags
 * of the control and all its ancestors by walking the parent chain. The keyboard focus lives in
 * the Form: a control asks the form for it and then checks focusedControl(). userClick orders
 * things so that the old control's exit handler runs before onClick, and input is checked again
 * after that.
 */
#include "platform/control.h"

#include <utility>

#include "platform/form.h"

namespace audiodsp {

ControlObserver::~ControlObserver() = default;

Control::Control(Form& form, Control* parent, std::string name)
    : form_(form), parent_(parent), name_(std::move(name)) {
  // The parent keeps a raw pointer, and children appear in order of construction.
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

Control::~Control() = default;

void Control::setVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  notify(Property::Visible);
}

bool Control::showing() const {
  // Any hidden ancestor hides this control, even when visible_ is true.
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

void Control::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  notify(Property::Enabled);
}

bool Control::acceptsInput() const {
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
  }
  return true;
}

void Control::setGeometry(const Rect& r) {
  if (geometry_ == r) return;
  geometry_ = r;
  notify(Property::Geometry);
}

void Control::setText(const std::string& s) {
  if (text_ == s) return;
  text_ = s;
  notify(Property::Text);
}

void Control::setColor(Color c) {
  if (color_ == c) return;
  color_ = c;
  notify(Property::Color);
}

void Control::setFont(const Font& f) {
  // Only name, size and colour decide whether the font changed.
  if (font_.name == f.name && font_.size == f.size && font_.color == f.color) return;
  font_ = f;
  notify(Property::Font);
}

void Control::setFontColor(Color c) {
  // Goes through setFont, so the observer hears of it only if the colour differs.
  Font f = font_;
  f.color = c;
  setFont(f);
}

void Control::setHint(const std::string& s) {
  if (hint_ == s) return;
  hint_ = s;
  notify(Property::Hint);
}

void Control::setDescription(const std::string& s) {
  if (description_ == s) return;
  description_ = s;
  notify(Property::Description);
}

void Control::setState(const std::string& s) {
  if (state_ == s) return;
  state_ = s;
  notify(Property::State);
}

bool Control::focused() const {
  // The form holds the focus; a control has no focus flag of its own.
  return form_.focusedControl() == this;
}

void Control::userClick() {
  if (!acceptsInput()) return;
  // A control that is not focusable skips the focus step and goes straight to the check and
  // onClick.
  if (focusable_ && !takeFocusFromUser()) return;
  // The exit handler of the control that lost the focus may have disabled or hidden this one.
  if (!acceptsInput()) return;
  if (onClick) onClick();
}

void Control::notify(Property p) {
  if (observer_ != nullptr) observer_->changed(*this, p);
}

bool Control::takeFocusFromUser() {
  // The form may refuse, or its handlers may move the focus elsewhere, so the result is read back
  // from the form.
  form_.userFocus(*this);
  return focused();
}

}  // namespace audiodsp
