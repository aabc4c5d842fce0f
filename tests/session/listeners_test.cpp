#include "session/listeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audiodsp {
namespace {

TEST(Listeners, EveryListenerHearsInTheOrderAddedAndOnesAddedMeanwhileHearTheNextTime) {
  Listeners<int, const std::string&> event;
  std::vector<std::string> heard;
  event(0, "nobody listens yet");
  event.add([&](int n, const std::string& s) { heard.push_back("a" + std::to_string(n) + s); });
  event.add([&](int n, const std::string& s) {
    heard.push_back("b" + std::to_string(n) + s);
    // Enough new listeners to move the ones being told, had they been told in place.
    if (n == 1)
      for (int i = 0; i < 16; ++i)
        event.add([&heard, i](int m, const std::string&) {
          if (i == 0) heard.push_back("c" + std::to_string(m));
        });
  });
  event(1, "x");
  event(2, "y");
  EXPECT_EQ(heard, (std::vector<std::string>{"a1x", "b1x", "a2y", "b2y", "c2"}));
}

}  // namespace
}  // namespace audiodsp
