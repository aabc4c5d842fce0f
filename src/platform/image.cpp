/*
 * Keeps the image's bitmap and hands the operator's mouse actions and dropped files to the
 * matching handler; setting a picture notifies Property::Picture, as repaint() does.
 */
#include "platform/image.h"

#include <utility>

namespace audiodsp {

Image::Image(Form& form, Control* parent, std::string name) : Control(form, parent, std::move(name)) {}

void Image::setPicture(std::shared_ptr<Bitmap> bitmap) {
  picture_ = std::move(bitmap);
  notify(Property::Picture);
}

void Image::userMouseDown(MouseButton button, int x, int y) {
  // When acceptsInput() is false or no handler is set, the event is dropped without a call.
  if (acceptsInput() && onMouseDown) onMouseDown(button, x, y);
}

void Image::userDropFile(const std::string& path) {
  if (acceptsInput() && onFileDrop) onFileDrop(path);
}

void Image::userMouseMove(MouseButton button, int x, int y) {
  if (acceptsInput() && onMouseMove) onMouseMove(button, x, y);
}

void Image::userMouseUp(MouseButton button, int x, int y) {
  if (acceptsInput() && onMouseUp) onMouseUp(button, x, y);
}

}  // namespace audiodsp
