#pragma once
// The main window after the start-up search on the simulated line, with helpers to make each kind of
// edit the way the operator makes it and to read the block writes that went out.
#include <string>
#include <vector>

#include "model/group_image.h"
#include "model/param_table.h"
#include "support/form_fixture.h"

namespace audiodsp::testing {

class HistoryWindow : public FormFixture {
 public:
  HistoryWindow() { startUp(); }
  SimDevice& device() { return *line.device(1); }

  void type(const char* field, const std::string& text) {
    Edit& e = get<Edit>(field);
    e.userClick();
    e.selectAll();
    e.userType(text + "\r");
  }
  // A press on the band's marker, `moves` mouse moves on the way to (x, y), a release.
  void dragBand(int slot, int x, int y, int moves) {
    const Point at = f().graph.marker(slot);
    Image& graph = *f().c.Image5;
    graph.userMouseDown(MouseButton::Left, at.x, at.y);
    for (int i = 1; i <= moves; ++i)
      graph.userMouseMove(MouseButton::Left, at.x + (x - at.x) * i / moves, at.y + (y - at.y) * i / moves);
    graph.userMouseUp(MouseButton::Left, x, y);
  }
  void undo() { f().c.Undo1->userClick(); }
  void redo() { f().c.Redo1->userClick(); }

  // The block writes (type A1, 20 bytes) that went out since `sent` was cleared, as the blocks they
  // address, in order.
  std::vector<BlockAddress> blockWrites() const {
    std::vector<BlockAddress> out;
    for (const WireEvent& e : sent)
      if (e.bytes.size() == 20 && e.bytes[4] == 0xA1) out.push_back({e.bytes[6], e.bytes[7]});
    return out;
  }
  static BlockAddress blockOfKey(const std::string& key) { return paramBlock(key)->address; }
};

}  // namespace audiodsp::testing
