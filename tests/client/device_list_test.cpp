// The IDs a command names, as audiodspctl's -d and search --ids and audiodspd's --ids take them.
#include "client/device_list.h"

#include <gtest/gtest.h>

namespace audiodsp {
namespace {

TEST(DeviceList, TakesIdsListsAndRangesAndRefusesTheRest) {
  using Ids = std::vector<int>;
  const struct {
    const char* text;
    std::optional<Ids> ids;
  } cases[] = {
      {"3", Ids{3}},
      {"1,2,7", Ids{1, 2, 7}},
      {"1-4", Ids{1, 2, 3, 4}},
      {"1-3,9", Ids{1, 2, 3, 9}},
      {"255", Ids{255}},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"256", std::nullopt},
      {"0-300", std::nullopt},
      {"4-2", std::nullopt},
      {"1,,2", std::nullopt},
      {"1-", std::nullopt},
      {"-3", std::nullopt},
      {"2x", std::nullopt},
      {"1-3x", std::nullopt},
      {"all", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDeviceList(c.text), c.ids) << '"' << c.text << '"';
}

}  // namespace
}  // namespace audiodsp
