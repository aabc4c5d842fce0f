#include "sim/demo_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace audiodsp {
namespace {

// The serving thread's wait fails for real: with the descriptor limit lowered under the number of
// descriptors it watches, ppoll refuses. The error must reach the owner instead of ending the process.
TEST(DemoLine, AServingErrorIsReportedAndTheProgramGoesOn) {
  DemoLine demo;
  std::promise<std::string> reported;
  demo.onFailure([&reported](const std::string& why) { reported.set_value(why); });
  const int host = ::open(demo.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(host, 0);

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const rlimit one{1, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &one), 0);
  ASSERT_EQ(::write(host, "\xA5", 1), 1);  // wakes the line, whose next wait fails
  auto why = reported.get_future();
  const bool heard = why.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  ::setrlimit(RLIMIT_NOFILE, &before);
  ::close(host);

  ASSERT_TRUE(heard);
  const std::string text = why.get();
  EXPECT_NE(text.find("ppoll"), std::string::npos) << text;
  EXPECT_EQ(demo.failure(), text);

  // A report asked for afterwards is given at once.
  std::string late;
  demo.onFailure([&late](const std::string& w) { late = w; });
  EXPECT_EQ(late, text);
}

}  // namespace
}  // namespace audiodsp
