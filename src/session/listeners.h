#pragma once
// Any number of listeners on one event, called in the order they were added. A listener may add
// another while the event is being told; the new one hears from the next time on.
#include <cstddef>
#include <functional>
#include <vector>

namespace audiodsp {

template <typename... Args>
class Listeners {
 public:
  using Listener = std::function<void(Args...)>;

  void add(Listener listener) { listeners_.push_back(std::move(listener)); }

  void operator()(Args... args) const {
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i) {
      // A copy: a listener added meanwhile may move the others.
      const Listener listener = listeners_[i];
      listener(args...);
    }
  }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace audiodsp
