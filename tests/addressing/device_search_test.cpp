/*
 * Tests the start-up search and the full search on one or two simulated serial lines. The start-up
 * search probes addresses 0 to 9 on each port once, about 500 ms apart, and lists only hits on
 * ports up to COM10. The full search, started by Button8, probes all 256 addresses on each port,
 * 100 ms apart, and fills the result memo. TwoLines routes the second port's path to its own
 * simulated device so the traffic of both ports can be watched separately.
 */
#include "addressing/device_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/frame_codec.h"
#include "support/form_fixture.h"

namespace audiodsp {
namespace {

using testing::FormFixture;
using testing::simDevices;

constexpr const char* kSecondPath = "/dev/audiodsp-second";

// The fixture's line on COM3 and a second simulated line on COM12.
struct TwoLines : FormFixture {
  // The port list names COM3 and COM12 with their paths; routePath after open sends COM12's
  // traffic to wire2.
  explicit TwoLines(std::vector<int> onCom3, std::vector<int> onCom12)
      : FormFixture(simDevices(std::move(onCom3)),
                    {{"COM3", "/dev/audiodsp-demo", ""}, {"COM12", kSecondPath, ""}}),
        line2(simDevices(std::move(onCom12))),
        wire2(loop, line2) {
    // Only host-sent frames are kept for the second line, the same as `sent` for the first.
    wire2.onWire = [this](const WireEvent& e) {
      if (e.fromHost) sent2.push_back(e);
    };
    open();
    f().session.routePath(kSecondPath, wire2);
  }
  // The window may still hold the second line open; it must close before `wire2` goes.
  ~TwoLines() { form.reset(); }
  DeviceSearch& search() { return *f().part<DeviceSearch>(); }
  std::vector<std::string> result() { return get<Memo>("Memo1").lines(); }
  std::string label() { return get<Label>("RzLabel6").caption(); }

  // line2 is declared before wire2 because members are built in declaration order and wire2 takes
  // line2 in the constructor.
  VirtualLine line2;
  SimSerialDevice wire2;
  std::vector<WireEvent> sent2;
};

std::string probe(uint8_t address) {
  return toHex(pollFrame(address));
}

TEST(StartupSearch, ProbesTheFirstTenAddressesAndListsTheDevicesFound) {
  FormFixture fx(simDevices({1, 2, 7}));
  MainForm& f = fx.open();
  // 10 ms of start-up plus ten steps of 520 ms cover the ten probes and their waits.
  fx.run(10 + 10 * 520);

  const std::vector<std::string> hex = fx.sentHex();
  ASSERT_EQ(hex.size(), 10u);
  EXPECT_EQ(hex[0], "A5A5A500A2002B00000089AA");
  EXPECT_EQ(hex[9], "A5A5A509A2002B00000080AA");
  // The first probe waits over half a second before it goes out.
  EXPECT_GE(fx.sent[0].startMicros, 510'000u);
  for (size_t a = 0; a < hex.size(); ++a) {
    SCOPED_TRACE(a);
    EXPECT_EQ(hex[a], probe(static_cast<uint8_t>(a)));
    if (a > 0) {
      const uint64_t gap = fx.sent[a].startMicros - fx.sent[a - 1].endMicros;
      EXPECT_GE(gap, 499'000u);  // the wait starts on the next whole millisecond
      EXPECT_LT(gap, 501'100u);
    }
  }
  // A found device leaves the label's text after the colon empty.
  EXPECT_EQ(fx.get<Label>("RzLabel6").caption(), "search result :     ");
  EXPECT_EQ(fx.get<Memo>("Memo1").lines(),
            std::vector<std::string>{"COM3--Device ID1 , COM3--Device ID2 , COM3--Device ID7 , "});
  EXPECT_TRUE(fx.get<Memo>("Memo1").visible());
  for (Control* shown : {static_cast<Control*>(f.c.GroupBox1), static_cast<Control*>(f.c.GroupBox2),
                         static_cast<Control*>(f.c.GroupBox3), static_cast<Control*>(f.c.FileMenu),
                         static_cast<Control*>(f.c.HelpMenu), static_cast<Control*>(f.c.RzGroupBox2)})
    EXPECT_TRUE(shown->visible()) << shown->name();
  EXPECT_FALSE(f.c.RzGroupBox3->visible());
  EXPECT_EQ(f.currentPanel, kSearchResultPanel);
  EXPECT_FALSE(f.portOpen());
  EXPECT_FALSE(f.session.awaiting(Awaited::SearchHits));
  // After the search the port is closed, no hits are awaited, and the port number -1 means none is
  // selected.
  EXPECT_EQ(f.session.portNumber(), -1);
  fx.run(10'000);
  EXPECT_EQ(fx.sent.size(), 10u);  // it runs once
}

TEST(StartupSearch, EmptyPortListSendsNothingAndFindsNone) {
  FormFixture fx(simDevices({1}), {});
  fx.open();
  fx.run(1000);
  EXPECT_TRUE(fx.sent.empty());
  // With no ports, the label says none and the memo stays hidden.
  EXPECT_EQ(fx.get<Label>("RzLabel6").caption(), "search result :none     ");
  EXPECT_FALSE(fx.get<Memo>("Memo1").visible());
  EXPECT_TRUE(fx.f().c.GroupBox2->visible());
}

TEST(StartupSearch, HitsAboveComTenAreRecordedButNotListed) {
  TwoLines fx({2}, {5});
  // Twenty probes across the two ports plus 200 ms of margin give COM12 all ten of its probes.
  fx.run(10 + 20 * 520 + 200);
  EXPECT_EQ(fx.sent2.size(), 10u);
  // hit takes a port and an address: device 5 on COM12 answers at address 4, and device 2 on COM3
  // at address 1.
  EXPECT_TRUE(fx.search().hit(12, 4));
  EXPECT_TRUE(fx.search().hit(3, 1));
  // The COM12 hit is recorded but not listed because the port is above COM10.
  EXPECT_EQ(fx.result(), std::vector<std::string>{"COM3--Device ID2 , "});
}

TEST(FullSearch, BothPortsAllAddressesFiveEntriesToALineAfterTheFirstFour) {
  TwoLines fx({1, 2, 3, 200}, {5, 12, 256 - 1});
  fx.run(6000);
  MainForm& f = fx.f();
  fx.sent.clear();
  fx.sent2.clear();
  fx.get<Button>("Button8").userClick();
  // Each port gets one probe for every one of the 256 addresses.
  EXPECT_EQ(fx.sent2.size(), 256u);
  EXPECT_EQ(fx.sent.size(), 256u);
  // Probes go out in address order, so index 255 is the probe to address 255.
  EXPECT_EQ(fx.sentHex()[255], "A5A5A5FFA2002B00000076AA");
  // Four entries fill COM3's line, and COM12 starts its own line.
  EXPECT_EQ(fx.result(), (std::vector<std::string>{
                             "COM3--Device ID1 , COM3--Device ID2 , COM3--Device ID3 , COM3--Device ID200 , ",
                             "COM12--Device ID5 , COM12--Device ID12 , COM12--Device ID255 , ",
                         }));
  EXPECT_EQ(fx.label(), "search result :     ");
  EXPECT_FALSE(f.portOpen());
  // Afterwards the progress bar is back at 0, the progress box is hidden, and the locked controls
  // are enabled again.
  EXPECT_EQ(f.c.RzProgressBar2->percent(), 0);
  EXPECT_FALSE(f.c.RzGroupBox3->visible());
  EXPECT_TRUE(f.c.RzGroupBox2->visible());
  EXPECT_TRUE(f.c.GroupBox1->enabled());
  EXPECT_TRUE(f.c.FileMenu->enabled());
}

TEST(FullSearch, CancelDuringTheFirstPortListsWhatWasFoundAndUnlocks) {
  TwoLines fx({2, 9}, {5});
  fx.run(6000);
  MainForm& f = fx.f();
  fx.sent.clear();
  fx.sent2.clear();
  bool lockedAtCancel = false;
  // COM3, the last entry of the list (COM12 sorts first), comes first; cancel as its sixth probe
  // goes out.
  fx.wire.onWire = [&](const WireEvent& e) {
    if (!e.fromHost) return;
    fx.sent.push_back(e);
    // The sixth probe on COM3 goes to address 5; clicking cancel inside the send callback stops
    // the search in the middle of the port.
    if (fx.sent.size() != 6) return;
    lockedAtCancel = !f.c.GroupBox2->enabled() && !f.c.HelpMenu->enabled();
    fx.get<Button>("Button2").userClick();
  };
  fx.get<Button>("Button8").userClick();
  EXPECT_TRUE(lockedAtCancel);
  // No seventh probe follows the cancel.
  EXPECT_EQ(fx.sent.size(), 6u);
  EXPECT_TRUE(fx.sent2.empty());  // COM12 is never opened
  // Device 9 would answer at address 8, which was never probed, so only device 2 is listed.
  EXPECT_EQ(fx.result(), std::vector<std::string>{"COM3--Device ID2 , "});
  EXPECT_TRUE(f.c.GroupBox2->enabled());
  EXPECT_FALSE(f.portOpen());
}

struct LastAddressCase {
  const char* what;
  bool full;
  uint32_t probeIntervalMs;
  size_t probes;
};

// The answer to a port's last probe is heard: the port stays open for one more probe interval. Device
// ID 10 answers the last probe of the start-up search.
TEST(Search, LastProbeOfAPortGetsTheProbeIntervalToBeAnswered) {
  for (const LastAddressCase& c :
       {LastAddressCase{"start-up", false, 500, 10}, LastAddressCase{"full", true, 100, 256}}) {
    SCOPED_TRACE(c.what);
    FormFixture fx(simDevices({10}));
    fx.open();
    // In the full case, the start-up search is let finish first so only the full search's probes
    // are counted.
    if (c.full) fx.run(7000);
    fx.sent.clear();
    bool openNearTheEnd = false;  // sampled 20 ms before the interval after the last probe ends
    // Started when the last probe is sent, this timer checks that the port is still open 20 ms
    // before that probe's interval runs out.
    Timer sample(fx.loop, "sample", c.probeIntervalMs - 20);
    sample.onTimer = [&] {
      sample.stop();
      openNearTheEnd = fx.wire.isOpen();
    };
    fx.wire.onWire = [&](const WireEvent& e) {
      if (!e.fromHost) return;
      fx.sent.push_back(e);
      if (fx.sent.size() == c.probes) sample.start();
    };
    if (c.full) {
      fx.get<Button>("Button8").userClick();
    } else {
      // Eleven 520 ms steps reach past the tenth probe's interval, so the port has closed by the
      // checks.
      fx.run(10 + 11 * 520);
    }
    EXPECT_EQ(fx.sent.size(), c.probes);
    EXPECT_TRUE(openNearTheEnd);
    EXPECT_FALSE(fx.wire.isOpen());
    EXPECT_EQ(fx.get<Memo>("Memo1").lines(), std::vector<std::string>{"COM3--Device ID10 , "});
  }
}

TEST(FullSearch, WhileConnectedAsksToDisconnectAndChangesNothing) {
  FormFixture fx(simDevices({1}));
  MainForm& f = fx.open();
  fx.run(6000);
  f.c.Button3->userClick();
  fx.run(2000);
  fx.sent.clear();
  fx.dialogs.clearShown();
  fx.get<Button>("Button8").userClick();
  // A full search while connected only shows this message; the port stays open and the controls
  // stay enabled.
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{"please disconnect and try again."});
  EXPECT_TRUE(f.portOpen());
  EXPECT_TRUE(f.c.GroupBox2->enabled());
  fx.run(1000);
  for (const std::string& s : fx.sentHex()) EXPECT_EQ(s, probe(0));  // the usual polls only
  // The memo still holds the start-up search's list.
  EXPECT_EQ(fx.get<Memo>("Memo1").lines(), std::vector<std::string>{"COM3--Device ID1 , "});
}

TEST(SearchResult, ButtonReopensTheBoxAsPanelFour) {
  FormFixture fx(simDevices({1}));
  MainForm& f = fx.open();
  fx.run(6000);
  // Another panel button hides the result box first.
  f.c.RzButton41->userClick();
  EXPECT_FALSE(f.c.RzGroupBox2->visible());
  // Button9 brings back the result box as the current panel and hides RzGroupBox8.
  fx.get<Button>("Button9").userClick();
  EXPECT_TRUE(f.c.RzGroupBox2->visible());
  EXPECT_FALSE(f.c.RzGroupBox8->visible());
  EXPECT_EQ(f.currentPanel, kSearchResultPanel);
}

}  // namespace
}  // namespace audiodsp
