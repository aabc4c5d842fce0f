/*
 * Builds the presets box: two lists of the eight offered slots, a name field and Load and Save
 * buttons, all tied to the device session. Load sends a group read carrying the slot number 1..8.
 * Timer3 then moves the progress bar and Timer22 ends the exchange if loadFinished does not come
 * first; a disconnect stops both timers. Save trims the name, sends a store frame, updates the
 * list entry and ends its exchange after a short wait; the later acknowledgement starts Timer11,
 * which shows the saved message. Each names reply refills names_, from which the list texts and
 * the name field are built.
 */
#include "presets/preset_slots.h"

#include "model/gbk_text.h"
#include "protocol/device_blocks.h"
#include "protocol/frame_codec.h"
#include "protocol/request_table.h"
#include "shell/window_timers.h"

namespace audiodsp {
namespace {

// Bytes up to and including space, and DEL, count as blank. Bytes 0x80 and above do not, so GBK
// bytes at either end survive trimming.
bool isBlankOrControl(unsigned char ch) {
  return ch <= ' ' || ch == 0x7F;
}

// Cuts blanks from both ends, e.g. "  ab\t" gives "ab"; a string of blanks only gives an empty
// string because begin meets end.
std::string trimmed(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && isBlankOrControl(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && isBlankOrControl(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(begin, end - begin);
}

}  // namespace

PresetSlots::PresetSlots(const PartContext& ctx, GroupBox& box)
    : loadList(ctx.form.add<ComboBox>("RzComboBox10", &box)),
      loadButton(ctx.form.add<Button>("RzButton9", &box)),
      saveList(ctx.form.add<ComboBox>("RzComboBox11", &box)),
      nameField(ctx.form.add<Edit>("RzEdit1", &box)),
      saveButton(ctx.form.add<Button>("RzButton10", &box)),
      Timer3(makeTimer(ctx.loop, timers::Timer3)),
      Timer22(makeTimer(ctx.loop, timers::Timer22)),
      Timer11(makeTimer(ctx.loop, timers::Timer11)),
      session_(ctx.session),
      shell_(ctx.shell),
      dialogs_(ctx.dialogs) {
  loadList.setBounds(8, 14, 120, 22);
  loadButton.setBounds(134, 14, 58, 22);
  loadButton.setCaption("Load");
  saveList.setBounds(8, 50, 60, 22);
  nameField.setBounds(72, 50, 56, 22);
  nameField.setMaxLength(19);
  saveButton.setBounds(134, 50, 58, 22);
  saveButton.setCaption("Save");
  std::vector<std::string> prefixes;
  // Until the first names reply, each item is its prefix alone: "Usr0:" .. "Pre7:".
  for (int i = 0; i < kOfferedSlots; ++i) prefixes.push_back(presetPrefix(i));
  loadList.setItems(prefixes);
  saveList.setItems(prefixes);
  loadList.setItemIndex(0);
  saveList.setItemIndex(0);

  loadButton.onClick = [this] { load(); };
  saveButton.onClick = [this] { save(); };
  saveList.onChange = [this] { saveSlotChosen(); };
  // Enter is zeroed and saves at once. Any other key outside printable ASCII, except Backspace, is
  // zeroed as well, so the name holds only the characters space to '~'.
  nameField.onKeyPress = [this](char& key) {
    const unsigned char k = static_cast<unsigned char>(key);
    if (key == kKeyEnter) {
      key = 0;
      save();
      return;
    }
    if (key != kKeyBackspace && (k < ' ' || k > '~')) key = 0;
  };
  // Leaving the field arms select-all, so only the first click after coming back selects the whole
  // name; later clicks place the caret as usual.
  nameField.onExit = [this] { selectAllArmed_ = true; };
  nameField.onClick = [this] {
    if (!selectAllArmed_) return;
    nameField.selectAll();
    selectAllArmed_ = false;
  };

  // Ten ticks of 10 each take the bar from 10 to 100 and then stop the timer. The timer never ends
  // the exchange itself; that is done by loadFinished or loadTimedOut.
  Timer3.onTimer = [this] {
    ++progress_;
    shell_.setProgress(progress_ * 10);
    if (progress_ >= kProgressTicks) Timer3.stop();
  };
  Timer22.onTimer = [this] { loadTimedOut(); };
  // Stops itself first, so each acknowledgement gives one message and one mark of the system read
  // slot.
  Timer11.onTimer = [this] {
    Timer11.stop();
    session_.markSlot(SendTable::kSystemReadSlot);
    dialogs_.message(kSavedMessage);
  };

  ReplyHandlers& h = session_.replies();
  h.presetNames.add([this](const std::string& text) { namesReply(text); });
  h.presetLoadFinished.add([this] { loadFinished(); });
  h.presetSaveAcknowledged.add([this] { Timer11.start(); });
  // On disconnect both load timers stop and the PresetLoad wait is cleared, so no time-out fires
  // after the port is gone.
  session_.events.disconnecting.add([this] {
    Timer22.stop();
    Timer3.stop();
    session_.setAwaiting(Awaited::PresetLoad, false);
  });
}

// "AB\0\0…" gives "AB". A name with no NUL byte stays whole, because find returns npos and substr
// keeps everything.
std::string PresetSlots::shownName(const std::string& name) {
  return name.substr(0, name.find('\0'));
}

std::string PresetSlots::shownText(const std::string& name) {
  return gbkToUtf8(shownName(name));
}

std::string PresetSlots::itemText(int position, const std::string& name) {
  return presetPrefix(position) + shownText(name);
}

// namesOf fills missing bytes with zeros, so names_ always gets 20 names of 20 bytes each. Only
// the first eight become list items. Both lists go back to position 0, and saveSlotChosen shows
// slot 0's name in the field.
void PresetSlots::namesReply(const std::string& text) {
  names_ = namesOf(replyData(text, ReplyKind::Names));
  std::vector<std::string> items;
  for (int i = 0; i < kOfferedSlots; ++i) items.push_back(itemText(i, names_[i]));
  loadList.setItems(std::move(items));
  loadList.setItemIndex(0);
  saveList.setItemIndex(0);
  saveSlotChosen();
  // The dispatcher then reads the device settings and starts polling.
}

// The range check keeps out -1, which is the index when nothing is selected. Before any names
// reply, each entry of names_ is empty, so the field is cleared.
void PresetSlots::saveSlotChosen() {
  const int i = saveList.itemIndex();
  if (i >= 0 && i < static_cast<int>(names_.size())) nameField.setText(shownText(names_[i]));
}

// Does nothing while the port is closed. The PresetLoad wait is set before the request leaves, so
// the session is already waiting when the reply arrives.
void PresetSlots::load() {
  if (!session_.portOpen()) return;
  session_.setAwaiting(Awaited::PresetLoad, true);
  beginExchange(session_, shell_, Exchange::PresetRecall,
                {.closePanel = true,
                 .stop = Polling::All,
                 .progressBox = true,
                 .lock = true,
                 .settleMs = 50,
                 .clearReceived = true,
                 .clearTransmit = true});
  // List position 0 ("Usr0:") is group 1 and position 7 ("Pre7:") is group 8. A group byte of 1..8
  // makes the device recall that preset before it replies.
  const int slot = loadList.itemIndex() + 1;
  session_.sendNow(groupReadFrame(session_.target().wire(), static_cast<uint8_t>(slot)));
  Timer22.start();
  progress_ = 0;
  Timer3.start();
}

// Only Timer22 stops here; Timer3 keeps running until its ten ticks are done.
void PresetSlots::loadFinished() {
  // The dispatcher has applied the recalled group, queued the settings read and resumes polling.
  Timer22.stop();
  endExchange(session_, shell_, Exchange::PresetRecall, ExchangeEnding::Done);
}

// Clears the wait and resumes all polling before showing the message, so the window is running
// again once the operator dismisses it.
void PresetSlots::loadTimedOut() {
  session_.setAwaiting(Awaited::PresetLoad, false);
  Timer22.stop();
  endExchange(session_, shell_, Exchange::PresetRecall, ExchangeEnding::TimedOut, {.resume = Polling::All});
  dialogs_.message(kOvertime);
}

void PresetSlots::save() {
  if (!session_.portOpen()) return;
  // The trimmed text is written back, so the field shows exactly what was stored.
  const std::string text = trimmed(nameField.text());
  nameField.setText(text);
  session_.setAwaiting(Awaited::SaveAck, true);
  beginExchange(session_, shell_, Exchange::PresetStore,
                {.stop = Polling::All, .clearReceived = true, .clearTransmit = true});
  const int position = saveList.itemIndex();
  const bool known = position >= 0 && position < static_cast<int>(names_.size());
  // A name shown as the device sent it goes back with its own bytes, also where they are no valid GBK.
  const std::string name = known && text == shownText(names_[position]) ? shownName(names_[position])
                                                                        : utf8ToGbk(text, kNameLength);
  // The group byte is position + 1 (1..8). storeFrame pads the name with zero bytes to 20, or cuts
  // it at 20.
  session_.sendNow(storeFrame(session_.target().wire(), static_cast<uint8_t>(position + 1), name));
  // The list entry and names_ change right away, without waiting for the device's acknowledgement.
  loadList.setItem(position, itemText(position, name));
  if (known) names_[position] = name;
  // Waits 100 ms while still handling messages before ending the exchange; the acknowledgement
  // itself is dealt with by the presetSaveAcknowledged handler, which starts Timer11.
  session_.waitProcessingMessages(100);
  endExchange(session_, shell_, Exchange::PresetStore, ExchangeEnding::Done,
              {.release = false, .resume = Polling::All});
}

}  // namespace audiodsp
