#pragma once
// Some editors let the progress bar follow the frames they queue: each frame written moves the bar by
// 16 %, and the sixth closes the progress box.
#include <functional>

namespace audiodsp {

struct FrameProgress {
  static constexpr int kFrames = 6;
  static constexpr int kPercentPerFrame = 16;
  bool on = false;
  int counter = 0;

  // A queued frame has gone out: while on, the bar shows `percent`, and after the last frame the run
  // is `finished`.
  void frameWritten(const std::function<void(int percent)>& show, const std::function<void()>& finished) {
    if (!on) return;
    ++counter;
    show(counter * kPercentPerFrame);
    if (counter < kFrames) return;
    on = false;
    finished();
  }
};

}  // namespace audiodsp
