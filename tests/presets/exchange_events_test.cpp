// An exchange is told to the session's listeners once when it begins and once when it ends, however
// many rounds it takes, with how it ended.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "presets/group_files.h"
#include "presets/preset_slots.h"
#include "presets_fixture.h"

namespace audiodsp {
namespace {

using testing::connectDemo;
using testing::distinctGroup;
using testing::FormFixture;
using testing::groupText;
using testing::TempDir;

struct ExchangeLog {
  // An exchange and its ending, or nullopt for a begin.
  std::vector<std::pair<Exchange, std::optional<ExchangeEnding>>> heard;

  explicit ExchangeLog(DeviceSession& session) {
    session.events.exchangeBegun.add([this](Exchange e) { heard.emplace_back(e, std::nullopt); });
    session.events.exchangeEnded.add([this](Exchange e, ExchangeEnding how) { heard.emplace_back(e, how); });
  }
};

TEST(ExchangeEvents, ABankLoadIsOneExchangeFromBeginToEnd) {
  TempDir dir;
  std::string bank;
  for (int k = 0; k < 20; ++k)
    bank += groupText(distinctGroup(k), 0, kCmdStoredGroup, static_cast<uint8_t>(k + 1)) + "\r\n";
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  ExchangeLog log(fx.f().session);
  fx.dialogs.chooseFile(dir.write("bank", bank));
  fx.f().part<GroupFiles>()->Button5.userClick();
  fx.run(35000);
  ASSERT_EQ(fx.line.device(1)->storedGroups[19], distinctGroup(19));  // the last group went out
  using H = decltype(log.heard)::value_type;
  EXPECT_EQ(log.heard,
            (std::vector<H>{{Exchange::LoadBank, std::nullopt}, {Exchange::LoadBank, ExchangeEnding::Done}}));
}

TEST(ExchangeEvents, APresetRecallNobodyAnswersEndsTimedOut) {
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  ExchangeLog log(fx.f().session);
  fx.line.device(1)->silent = true;
  fx.f().part<PresetSlots>()->loadButton.userClick();
  fx.run(10500);
  using H = decltype(log.heard)::value_type;
  EXPECT_EQ(log.heard, (std::vector<H>{{Exchange::PresetRecall, std::nullopt},
                                       {Exchange::PresetRecall, ExchangeEnding::TimedOut}}));
}

}  // namespace
}  // namespace audiodsp
