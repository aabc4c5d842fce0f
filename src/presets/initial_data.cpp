/*
 * Writes one group to the devices as their initial data, taken either from the device whose ID is
 * typed or from a group file. fromDevice requests the group and arms a time-out (Timer332) and a
 * progress timer (Timer333). The reply handler stores the text and starts trunon1, whose single
 * tick runs broadcastWrites. fromFile reads and checks the file, starts its own progress timer
 * (Timer342) and broadcasts at once. progressTick closes the box and ends the exchange when the
 * progress is full.
 */
#include "presets/initial_data.h"

#include <charconv>

#include "model/group_file_format.h"
#include "presets/image_upload.h"
#include "protocol/frame_codec.h"
#include "shell/window_timers.h"

namespace audiodsp {
namespace {

// 20 ticks at 5 percent each make 100.
constexpr int kProgressTicks = 20;
// The pause before the second body: short for a file, longer when the group came from a device.
constexpr uint32_t kFromFilePauseMs = 100;
constexpr uint32_t kFromDevicePauseMs = 1000;

// The whole string must be a number: "12a" or an empty field gives nullopt.
std::optional<int> parseInt(const std::string& s) {
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

InitialData::InitialData(const PartContext& ctx, GroupBox& box)
    : title(ctx.form.add<Label>("RzLabel41", &box)),
      RzEdit3(ctx.form.add<Edit>("RzEdit3", &box)),
      Button10(ctx.form.add<Button>("Button10", &box)),
      Button11(ctx.form.add<Button>("Button11", &box)),
      SpeedButton3(ctx.form.add<SpeedButton>("SpeedButton3", &box)),
      RzMemo2(ctx.form.add<Memo>("RzMemo2", &box)),
      Timer333(makeTimer(ctx.loop, timers::Timer333)),
      Timer332(makeTimer(ctx.loop, timers::Timer332)),
      trunon1(makeTimer(ctx.loop, timers::trunon1)),
      Timer342(makeTimer(ctx.loop, timers::Timer342)),
      box_(box),
      session_(ctx.session),
      shell_(ctx.shell),
      dialogs_(ctx.dialogs) {
  box_.setCaption("The initial data load mode:");
  title.setBounds(12, 30, 240, 18);
  title.setCaption("Specify one device ID for initial data:");
  RzEdit3.setBounds(12, 56, 80, 22);
  RzEdit3.setText("1");
  Button10.setBounds(100, 56, 60, 22);
  Button10.setCaption("OK");
  Button11.setBounds(12, 100, 306, 30);
  Button11.setCaption("From the computer into a group as the initial data");
  SpeedButton3.setBounds(308, 2, 18, 18);
  SpeedButton3.setCaption("x");
  RzMemo2.setBounds(0, 0, 0, 0);
  RzMemo2.hide();

  Button10.onClick = [this] { fromDevice(); };
  Button11.onClick = [this] { fromFile(); };
  SpeedButton3.onClick = [this] { shell_.connectCommand(); };
  // Enter starts the load and is swallowed; any other key except backspace and the digits is
  // dropped.
  RzEdit3.onKeyPress = [this](char& key) {
    if (key == kKeyEnter) {
      key = 0;
      fromDevice();
      return;
    }
    if (key != kKeyBackspace && (key < '0' || key > '9')) key = 0;
  };
  Timer333.onTimer = [this] { progressTick(Timer333); };
  Timer342.onTimer = [this] { progressTick(Timer342); };
  Timer332.onTimer = [this] { sourceTimedOut(); };
  // trunon1 runs once and also stops the time-out, so the time-out cannot fire during the writes.
  trunon1.onTimer = [this] {
    trunon1.stop();
    Timer332.stop();
    broadcastWrites(kFromDevicePauseMs);
  };
  session_.replies().initialDataGroup.add([this](const std::string& text) {
    uploadText_ = text;
    // A stopped Timer332 means the time-out has already shown the choice again, so the progress
    // has to be restarted first.
    if (!Timer332.enabled()) restartAfterLateSource();
    trunon1.start();
  });
  session_.events.disconnecting.add([this] {
    for (Timer* t : {&Timer333, &Timer332, &trunon1, &Timer342}) t->stop();
    session_.setAwaiting(Awaited::InitialData, false);
  });
}

// Shared by both progress timers. After the 20th tick the box is hidden and the exchange ends as
// Done.
void InitialData::progressTick(Timer& timer) {
  ++progress_;
  shell_.setProgress(progress_ * 5);
  if (progress_ < kProgressTicks) return;
  timer.stop();
  box_.hide();
  endExchange(session_, shell_, Exchange::InitialData, ExchangeEnding::Done);
}

void InitialData::fromDevice() {
  const std::optional<int> typed = parseInt(RzEdit3.text());
  // An ID outside 1..255 puts the last ID used back in the field; sourceId_ starts at 0, so the
  // field shows "1".
  if (!typed || *typed < 1 || *typed > 255) {
    RzEdit3.setText(std::to_string(sourceId_ + 1));
    dialogs_.message(kBadIdMessage);
    return;
  }
  box_.hide();
  beginExchange(session_, shell_, Exchange::InitialData, {.progressBox = true});
  progress_ = 0;
  Timer332.start();
  Timer333.start();
  session_.setAwaiting(Awaited::InitialData, true);
  // Stored zero-based: typing 1 addresses device 0.
  sourceId_ = *typed - 1;
  continueExchange(session_, shell_, {.clearReceived = true, .clearTransmit = true});
  // With the port closed nothing goes out and the time-out follows.
  session_.sendNow(groupReadFrame(static_cast<uint8_t>(sourceId_), 0));
}

void InitialData::sourceTimedOut() {
  // The request stays pending: a late answer still brings the devices together.
  shell_.hideProgressBox();
  // The choice comes back so that another ID can be tried.
  box_.show();
  Timer332.stop();
  Timer333.stop();
  session_.endExchange(Exchange::InitialData, ExchangeEnding::TimedOut);
  dialogs_.message(kNoSourceMessage);
}

// The source answered after its time-out had brought the choice back: the writes start now, so the
// choice goes away again and the progress runs as after a timely answer; its last tick closes the box
// and lifts the lock once the devices hold the group.
void InitialData::restartAfterLateSource() {
  box_.hide();
  beginExchange(session_, shell_, Exchange::InitialData, {.progressBox = true});
  progress_ = 0;
  Timer333.start();
}

void InitialData::fromFile() {
  if (!session_.portOpen()) return;
  beginExchange(session_, shell_, Exchange::InitialData, {.stop = Polling::All});
  uploadText_.clear();
  RzMemo2.clear();
  const std::optional<std::string> path =
      dialogs_.openFile(FileDialogSpec{"", kGroupFileName, kGroupFileFilter, "", ""});
  if (!path) {
    session_.endExchange(Exchange::InitialData, ExchangeEnding::Cancelled);
    return;
  }
  // A damaged file is not rejected here: its lines still go to RzMemo2, and the status check below
  // turns it away.
  const FileLines file = readFileLines(*path);
  if (file.status == FileLines::Status::Unreadable) {
    session_.endExchange(Exchange::InitialData, ExchangeEnding::Failed);
    dialogs_.message(readFailedText(*path, file.reason));
    return;
  }
  RzMemo2.setLines(file.lines);
  const std::optional<std::string> text =
      file.status == FileLines::Status::Ok ? groupFileText(RzMemo2.lines()) : std::nullopt;
  // An empty file is as unusable as a damaged one and is reported the same way.
  if (!text) {
    session_.endExchange(Exchange::InitialData, ExchangeEnding::Failed);
    dialogs_.message(kFileDamaged);
    return;
  }
  uploadText_ = *text;
  box_.hide();
  continueExchange(session_, shell_, {.progressBox = true});
  progress_ = 0;
  Timer342.start();
  broadcastWrites(kFromFilePauseMs);
}

// Two polls 500 ms apart, then the group written twice, then the editor updated. The waits add up
// to 3700 ms for a file (pause 100) and 4600 ms for a device (pause 1000).
void InitialData::broadcastWrites(uint32_t secondPauseMs) {
  session_.waitProcessingMessages(500);
  session_.sendNow(pollFrame(session_.target().wire()));
  session_.waitProcessingMessages(500);
  session_.sendNow(pollFrame(session_.target().wire()));
  session_.waitProcessingMessages(500);
  sendImageHeader(session_, kCurrentGroupTarget);
  session_.waitProcessingMessages(100);
  imageUpload(session_, uploadText_, kCurrentGroupTarget);
  // The writes are not acknowledged; the whole group goes out a second time instead.
  session_.waitProcessingMessages(1000);
  sendImageHeader(session_, kCurrentGroupTarget);
  session_.waitProcessingMessages(secondPauseMs);
  imageUpload(session_, uploadText_, kCurrentGroupTarget);
  session_.applyGroup(uploadText_);
  session_.waitProcessingMessages(1000);
  // Polling starts after the first queued frame has gone out.
  session_.startSending();
}

}  // namespace audiodsp
