#include "addressing/device_search.h"

#include <string>

#include "shell/window_timers.h"

namespace audiodsp {
namespace {

constexpr int kStartupAddresses = 10;
constexpr int kStartupListed = 11;  // ports and addresses 0..10 are listed after the start-up search
constexpr int kEntriesPerLine = 5;

}  // namespace

DeviceSearch::DeviceSearch(const PartContext& ctx, SearchBoxes boxes, const std::vector<int>& portNumbers)
    : Button8(&ctx.form.add<Button>("Button8", &boxes.GroupBox3)),
      Button9(&ctx.form.add<Button>("Button9", &boxes.GroupBox3)),
      Button2(&ctx.form.add<Button>("Button2", &boxes.RzGroupBox3)),
      RzLabel6(&ctx.form.add<Label>("RzLabel6", &boxes.RzGroupBox2)),
      Memo1(&ctx.form.add<Memo>("Memo1", &boxes.RzGroupBox2)),
      Timer124(makeTimer(ctx.loop, timers::Timer124)),
      boxes_(std::move(boxes)),
      portNumbers_(portNumbers),
      loop_(ctx.loop),
      session_(ctx.session),
      shell_(ctx.shell),
      dialogs_(ctx.dialogs) {
  Button8->setBounds(4, 6, 114, 22);
  Button8->setCaption("search device id");
  Button8->onClick = [this] { fullSearch(); };
  Button9->setBounds(4, 30, 114, 22);
  Button9->setCaption("search result");
  Button9->onClick = [this] { showResultBox(); };
  Button2->setBounds(316, 8, 72, 22);
  Button2->setCaption("Cancel");
  Button2->onClick = [this] { cancel_ = true; };
  RzLabel6->setBounds(10, 6, 300, 16);
  RzLabel6->setCaption("search result :none     ");
  Memo1->setBounds(10, 26, 580, 128);
  Memo1->setReadOnly(true);
  Memo1->hide();

  Timer124.onTimer = [this] {
    Timer124.stop();
    startupSearch();
  };
  session_.replies().searchHit.add([this] { mark(); });
}

bool DeviceSearch::hit(int port, int address) const {
  return port >= 0 && port < kPortRows && address >= 0 && address < kAddresses && hits_[port][address];
}

void DeviceSearch::mark() {
  const int port = session_.portNumber();
  // A port numbered outside the table is never probed, and after the listing the number is -1:
  // a late reply then marks nothing.
  if (port >= 0 && port < kPortRows && probedAddress_ >= 0 && probedAddress_ < kAddresses)
    hits_[port][probedAddress_] = true;
}

void DeviceSearch::fullSearch() {
  if (session_.portOpen()) {
    dialogs_.message("please disconnect and try again.");
    return;
  }
  cancel_ = false;
  found_ = 0;
  beginExchange(session_, shell_, Exchange::Search, {.closePanel = true});
  lockWindow(true);
  boxes_.RzGroupBox3.show();
  boxes_.RzProgressBar2.setPercent(0);
  session_.setAwaiting(Awaited::SearchHits, true);
  for (auto& row : hits_) row.reset();

  sweep({kAddresses, 100, true});
  listResults(kPortRows, kAddresses);
  session_.closePort();

  lockWindow(false);
  boxes_.RzGroupBox3.hide();
  boxes_.RzProgressBar2.setPercent(0);
  session_.setAwaiting(Awaited::SearchHits, false);
  session_.endExchange(Exchange::Search, cancel_ ? ExchangeEnding::Cancelled : ExchangeEnding::Done);
  shell_.setOpenPanel(kSearchResultPanel);
  boxes_.RzGroupBox2.show();
}

void DeviceSearch::startupSearch() {
  cancel_ = false;
  found_ = 0;
  session_.beginExchange(Exchange::Search);
  session_.setAwaiting(Awaited::SearchHits, true);
  for (int port = 0; port < kStartupAddresses; ++port)
    for (int a = 0; a < kStartupAddresses; ++a) hits_[port][a] = false;

  sweep({kStartupAddresses, 500, false});
  listResults(kStartupListed, kStartupListed);
  session_.closePort();

  for (Control* region : boxes_.regions) region->show();
  boxes_.RzGroupBox3.hide();
  session_.setAwaiting(Awaited::SearchHits, false);
  session_.endExchange(Exchange::Search, cancel_ ? ExchangeEnding::Cancelled : ExchangeEnding::Done);
  shell_.setOpenPanel(kSearchResultPanel);
  boxes_.RzGroupBox2.show();
}

// The ports are visited from the last list entry to the first. The list is taken as it stands at
// the start: the port list refresh may replace it while the search waits between ports.
void DeviceSearch::sweep(const Sweep& s) {
  const std::vector<int> ports = portNumbers_;
  const int n = static_cast<int>(ports.size());
  for (int q = 1; q <= n; ++q) {
    loop_.processEvents();
    if (cancel_) return;
    const int port = ports[n - q];
    if (port < 0 || port >= kPortRows) continue;  // no row to record its hits in
    if (!session_.openLine(port)) continue;
    if (!session_.readerRunning() && s.stopOnPortError) return;
    bool lastProbed = false;
    for (int a = 0; a < s.addresses; ++a) {
      loop_.processEvents();
      if (cancel_) break;
      session_.waitProcessingMessages(s.waitMs);
      probe(a);
      boxes_.RzProgressBar2.setPercent(((q - 1) * s.addresses + a + 1) * 100 / (n * s.addresses));
      if (s.stopOnPortError && !session_.lineUp()) break;  // the write failed: on to the next port
      lastProbed = a + 1 == s.addresses;
    }
    // The last address gets the same time to answer as every other before the port is closed or left.
    if (lastProbed) session_.waitProcessingMessages(s.waitMs);
  }
}

void DeviceSearch::probe(int address) {
  session_.probe(static_cast<uint8_t>(address));
  probedAddress_ = address;
}

void DeviceSearch::listResults(int portLimit, int addressLimit) {
  RzLabel6->setCaption("search result :none     ");
  Memo1->clear();
  Memo1->hide();
  session_.forgetPort();
  for (int p = 0; p < portLimit; ++p)
    for (int a = 0; a < addressLimit; ++a)
      if (hits_[p][a]) appendEntry(p, a);
}

// The first line holds four entries and every later line five, the way the list always read.
void DeviceSearch::appendEntry(int port, int address) {
  const int k = ++found_;
  std::vector<std::string> lines = Memo1->lines();
  if (k % kEntriesPerLine == 0) lines.emplace_back();
  const size_t line = static_cast<size_t>(k / kEntriesPerLine);
  if (lines.size() <= line) lines.resize(line + 1);
  lines[line] += "COM" + std::to_string(port) + "--" + "Device ID" + std::to_string(address + 1) + " , ";
  Memo1->setLines(std::move(lines));
  RzLabel6->setCaption("search result :     ");
  Memo1->show();
}

void DeviceSearch::showResultBox() {
  if (shell_.openPanel() != kSearchResultPanel) shell_.closePanel();
  shell_.setOpenPanel(kSearchResultPanel);
  boxes_.RzGroupBox2.show();
}

void DeviceSearch::lockWindow(bool locked) {
  for (Control* region : boxes_.regions) region->setEnabled(!locked);
}

}  // namespace audiodsp
