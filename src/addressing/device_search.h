#pragma once
// The device search: each port of the port list is opened in turn and the keep-alive poll goes to
// one address after another; the reply dispatcher marks every address that answers while the
// search runs. The start-up search covers addresses 0..9 with 500 ms per address, the full search
// ("search device id") addresses 0..255 with 100 ms per address. Hits are listed by COM number and
// by the device number the operator uses (address + 1).
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/controls.h"
#include "platform/timer.h"
#include "session/device_session.h"
#include "shell/exchange_steps.h"

namespace audiodsp {

// The boxes the search works with.
struct SearchBoxes {
  GroupBox& GroupBox3;    // the side buttons: "search device id", "search result"
  GroupBox& RzGroupBox2;  // the search result box
  GroupBox& RzGroupBox3;  // "Checking available device ID" with its bar
  ProgressBar& RzProgressBar2;
  // The regions the search hides until the start-up search is done and disables while it runs:
  // the channel panel, the device bar, the side buttons and the menus.
  std::vector<Control*> regions;
};

class DeviceSearch : public FormPart {
 public:
  static constexpr int kPortRows = 256;  // SearchHits rows: COM numbers 0..255
  static constexpr int kAddresses = 256;

  // portNumbers: PortNumbers of the port list, as the connection control keeps it.
  DeviceSearch(const PartContext& ctx, SearchBoxes boxes, const std::vector<int>& portNumbers);

  void fullSearch();     // "search device id" (ID1Click)
  void startupSearch();  // Timer124Timer
  void showResultBox();  // "search result" (N14Click)

  // SearchHits: the address answered on the port of that COM number in the last search.
  bool hit(int port, int address) const;

  Button* Button8;  // "search device id"
  Button* Button9;  // "search result"
  Button* Button2;  // "Cancel"
  Label* RzLabel6;  // "search result :" or "search result :none     "
  Memo* Memo1;      // the hits, five to a line
  Timer Timer124;   // runs the start-up search once, right after the window is shown

 private:
  struct Sweep {
    int addresses;
    uint32_t waitMs;  // before each probe
    bool stopOnPortError;
  };
  void sweep(const Sweep& sweep);
  void probe(int address);
  void mark();
  void listResults(int portLimit, int addressLimit);
  void appendEntry(int port, int address);
  void lockWindow(bool locked);

  SearchBoxes boxes_;
  const std::vector<int>& portNumbers_;
  EventLoop& loop_;
  DeviceSession& session_;
  WindowShell& shell_;
  Dialogs& dialogs_;
  std::array<std::bitset<kAddresses>, kPortRows> hits_{};
  int probedAddress_ = 0;  // ProbedAddress
  bool cancel_ = false;    // SearchCancel
  int found_ = 0;
};

}  // namespace audiodsp
