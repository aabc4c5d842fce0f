/*
 * Moves groups between the device and PC files. Saves send read requests and wait for replies that
 * the session's dispatcher hands to singleSaveGroup or storedGroup while the matching Awaited flag
 * is set. Loads read a file into the hidden RzMemo1 and write its images with sendImageHeader and
 * imageUpload. Each flow opens an exchange with beginExchange, may adjust it with
 * continueExchange, and closes it with endExchange. Timers pace the bank reads and writes, bound
 * the waits for replies and drive the single-load progress. A disconnect stops every timer and
 * clears the waiting state.
 */
#include "presets/group_files.h"

#include "model/group_file_format.h"
#include "presets/image_upload.h"
#include "presets/preset_slots.h"
#include "protocol/frame_codec.h"
#include "shell/window_timers.h"

namespace audiodsp {
namespace {

// How long writeGroup keeps the window running after the body before it ends the exchange, so the
// device can take in the whole group.
constexpr uint32_t kSingleLoadWaitMs = 8000;
// storedGroup drops a reply whose byte here is missing, not hex or outside 1..kBankGroups.
constexpr size_t kSlotByte = 5;  // the group byte of a stored-group reply: its slot 1..20

// Only the default file name and the filter are set; the other fields stay empty.
FileDialogSpec groupFileDialog() {
  return FileDialogSpec{"", kGroupFileName, kGroupFileFilter, "", ""};
}
FileDialogSpec bankFileDialog() {
  return FileDialogSpec{"", kBankFileName, kBankFileFilter, "", ""};
}

}  // namespace

// Adds the controls to the form inside sideButtons, takes the timers from the shared timer table,
// and registers the reply and disconnect handlers. Members are initialised in their declaration
// order, so the controls exist before any handler is set.
GroupFiles::GroupFiles(const PartContext& ctx, GroupBox& sideButtons)
    : Button6(ctx.form.add<Button>("Button6", &sideButtons)),
      Button7(ctx.form.add<Button>("Button7", &sideButtons)),
      Button4(ctx.form.add<Button>("Button4", &sideButtons)),
      Button5(ctx.form.add<Button>("Button5", &sideButtons)),
      RzMemo1(ctx.form.add<Memo>("RzMemo1", &sideButtons)),
      Timer8(makeTimer(ctx.loop, timers::Timer8)),
      Timer9(makeTimer(ctx.loop, timers::Timer9)),
      Timer10(makeTimer(ctx.loop, timers::Timer10)),
      Timer12(makeTimer(ctx.loop, timers::Timer12)),
      singleSaveTimer(ctx.loop, "singleSaveTimer", kSingleSaveTimeoutMs),
      session_(ctx.session),
      shell_(ctx.shell),
      dialogs_(ctx.dialogs) {
  struct Side {
    Button& button;
    const char* caption;
    int top;
  };
  // The tops are 24 pixels apart and each button is 22 high, leaving a 2-pixel gap between them.
  for (const Side& s : {Side{Button6, "save one group to PC", 56}, Side{Button7, "load one group to DV", 80},
                        Side{Button4, "save 8-group to PC", 104}, Side{Button5, "load 8-group to DV", 128}}) {
    s.button.setBounds(4, s.top, 114, 22);
    s.button.setCaption(s.caption);
  }
  // The memo is never seen; it only holds the lines of replies and loaded files.
  RzMemo1.setBounds(0, 0, 0, 0);
  RzMemo1.hide();

  Button6.onClick = [this] { saveOne(); };
  Button7.onClick = [this] { loadOne(); };
  Button4.onClick = [this] { saveBank(); };
  Button5.onClick = [this] { loadBank(); };
  Timer8.onTimer = [this] { bankReadTick(); };
  Timer9.onTimer = [this] { bankSaveTimedOut(); };
  Timer10.onTimer = [this] { bankWriteTick(); };
  // Counts ten ticks of 10 percent each, so the tenth tick shows 100 and stops the timer;
  // writeGroup resets the count before starting it.
  Timer12.onTimer = [this] {
    ++progress_;
    shell_.setProgress(progress_ * 10);
    if (progress_ >= 10) Timer12.stop();
  };
  singleSaveTimer.onTimer = [this] { singleSaveTimedOut(); };

  ReplyHandlers& h = session_.replies();
  h.singleSaveGroup.add([this](const std::string& line) { singleSaveGroup(line); });
  h.storedGroup.add([this](const std::string& line) { storedGroup(line); });
  // Ends any save that is waiting, so a later connection does not take stray replies; bankLines_
  // is cleared at the next saveBank instead.
  session_.events.disconnecting.add([this] {
    for (Timer* t : {&Timer8, &Timer9, &Timer10, &Timer12, &singleSaveTimer}) t->stop();
    session_.setAwaiting(Awaited::BankSave, false);
    session_.setAwaiting(Awaited::SingleSave, false);
    replyCounter_ = 0;
    groupCounter_ = 0;
  });
}

// A cancelled dialog writes nothing. A failed write is reported with its path and reason, and the
// caller carries on either way.
void GroupFiles::saveLines(const FileDialogSpec& dialog, const std::vector<std::string>& lines) {
  const std::optional<std::string> path = dialogs_.saveFile(dialog);
  if (!path) return;
  const std::string failure = writeFileLines(*path, lines);
  if (!failure.empty()) dialogs_.message(saveFailedText(*path, failure));
}

bool GroupFiles::readIntoMemo(const std::string& path) {
  const FileLines file = readFileLines(path);
  // An unreadable file reports its reason and a damaged one the general message; in both cases
  // RzMemo1 keeps whatever it held.
  if (file.status == FileLines::Status::Unreadable) {
    dialogs_.message(readFailedText(path, file.reason));
    return false;
  }
  if (file.status == FileLines::Status::Damaged) {
    dialogs_.message(kFileDamaged);
    return false;
  }
  RzMemo1.setLines(file.lines);
  return true;
}

// ---- save one group

void GroupFiles::saveOne() {
  // Without a port nothing starts, so no exchange is left open.
  if (!session_.portOpen()) return;
  // Set before the request goes out, so a reply that comes during the wait below is already sent
  // to singleSaveGroup.
  session_.setAwaiting(Awaited::SingleSave, true);
  RzMemo1.clear();
  // Polling stops and both buffers are cleared, so the reply cannot be mixed with earlier traffic.
  beginExchange(
      session_, shell_, Exchange::SaveGroup,
      {.stop = Polling::All, .lock = true, .settleMs = 50, .clearReceived = true, .clearTransmit = true});
  // Requests group 0 from the device at the session's current address.
  session_.sendNow(groupReadFrame(session_.target().wire(), 0));
  // Without an answer polling would stay stopped for good; the time-out resumes it.
  singleSaveTimer.start();
  // The reply may come during this short wait or after the release; singleSaveGroup handles it
  // either way.
  session_.waitProcessingMessages(50);
  releaseExchange(session_, shell_);
}

// The reply becomes the memo's only line and is offered for saving. The exchange ends as Done even
// when the save dialog is cancelled.
void GroupFiles::singleSaveGroup(const std::string& line) {
  // The dispatcher has cleared single-save mode and resumes polling after this.
  singleSaveTimer.stop();
  RzMemo1.clear();
  RzMemo1.addLine(line);
  saveLines(groupFileDialog(), RzMemo1.lines());
  session_.endExchange(Exchange::SaveGroup, ExchangeEnding::Done);
}

void GroupFiles::singleSaveTimedOut() {
  singleSaveTimer.stop();
  // Clearing the flag makes a reply that comes later go unused. The exchange was already released
  // in saveOne, so it only resumes polling.
  session_.setAwaiting(Awaited::SingleSave, false);
  endExchange(session_, shell_, Exchange::SaveGroup, ExchangeEnding::TimedOut,
              {.release = false, .resume = Polling::All});
  dialogs_.message(kOvertime);
}

// ---- save all stored groups

void GroupFiles::saveBank() {
  if (!session_.portOpen()) return;
  // Unlike the single save, this shows a progress box and keeps the lock until every slot has
  // answered or the time-out fires.
  beginExchange(session_, shell_, Exchange::SaveBank,
                {.closePanel = true,
                 .stop = Polling::All,
                 .progressBox = true,
                 .lock = true,
                 .settleMs = 50,
                 .clearReceived = true});
  // Counters and slot lines from an earlier or abandoned save are reset, so none of its slots
  // count toward this one.
  requestCounter_ = 0;
  replyCounter_ = 0;
  for (std::string& line : bankLines_) line.clear();
  session_.setAwaiting(Awaited::BankSave, true);
  RzMemo1.clear();
  // Timer8 sends one slot request per tick, and Timer9 bounds the whole save.
  Timer8.start();
  Timer9.start();
}

// Tick n asks for slot n and shows n*5 percent, so with 20 groups the 20th request shows 100 and
// stops the timer.
void GroupFiles::bankReadTick() {
  ++requestCounter_;
  session_.sendNow(blockReadFrame(session_.target().wire(), static_cast<uint8_t>(requestCounter_)));
  shell_.setProgress(requestCounter_ * 5);
  if (requestCounter_ >= static_cast<int>(kBankGroups)) Timer8.stop();
}

// Each reply goes to the line of the slot it names, so the file is in slot order however the replies
// came: a late reply cannot push the groups after it one line down. A repeated slot replaces its line
// without counting twice, so the save ends only when every slot is there; a reply that names no slot
// of the bank is not used.
void GroupFiles::storedGroup(const std::string& line) {
  const std::optional<uint8_t> slot = hexByteAt(line, kSlotByte);
  if (!slot || *slot < 1 || *slot > kBankGroups) return;
  // Slot 3 goes to bankLines_[2].
  std::string& place = bankLines_[*slot - 1];
  // Only the first reply for a slot is counted.
  if (place.empty()) ++replyCounter_;
  place = line;
  // The memo is rebuilt in slot order, skipping the slots still empty, so it always shows the
  // groups received so far.
  std::vector<std::string> lines;
  for (const std::string& l : bankLines_)
    if (!l.empty()) lines.push_back(l);
  RzMemo1.setLines(std::move(lines));
  if (replyCounter_ < static_cast<int>(kBankGroups)) return;
  // The lock is released before the save dialog opens. The flag is cleared so that no reply is
  // taken into the saved lines.
  Timer9.stop();
  releaseExchange(session_, shell_);
  replyCounter_ = 0;
  session_.setAwaiting(Awaited::BankSave, false);
  saveLines(bankFileDialog(), RzMemo1.lines());
  endExchange(session_, shell_, Exchange::SaveBank, ExchangeEnding::Done,
              {.release = false, .resume = Polling::All});
}

void GroupFiles::bankSaveTimedOut() {
  // Replies that still come are collected; a 20th one offers the save after all.
  Timer9.stop();
  // The default ending also releases the lock. Awaited::BankSave stays set, which is what lets
  // later replies still reach storedGroup.
  endExchange(session_, shell_, Exchange::SaveBank, ExchangeEnding::TimedOut, {.resume = Polling::All});
  dialogs_.message(kOvertime);
}

// ---- load one group

void GroupFiles::loadOne() {
  if (!session_.portOpen()) return;
  // Only the poll stops here; the lock comes later in writeGroup, once there is something to
  // write.
  beginExchange(session_, shell_, Exchange::LoadGroup, {.closePanel = true, .stop = Polling::PollOnly});
  uploadText_.clear();
  RzMemo1.clear();
  // Nothing is locked before writeGroup, so the early endings resume polling without a release.
  const ExchangeEnd giveUp{.release = false, .resume = Polling::PollOnly};
  const std::optional<std::string> path = dialogs_.openFile(groupFileDialog());
  if (!path) {
    endExchange(session_, shell_, Exchange::LoadGroup, ExchangeEnding::Cancelled, giveUp);
    return;
  }
  const bool read = readIntoMemo(*path);
  // readIntoMemo has already shown its own message on failure. Only a readable file that holds no
  // group text gets the damaged message here.
  const std::optional<std::string> text = read ? groupFileText(RzMemo1.lines()) : std::nullopt;
  if (!text) {
    endExchange(session_, shell_, Exchange::LoadGroup, ExchangeEnding::Failed, giveUp);
    if (read) dialogs_.message(kFileDamaged);
    return;
  }
  writeGroup(*text);
}

// Same as loadOne once a text is known, without the file dialog.
void GroupFiles::sendGroup(const std::string& text) {
  if (!session_.portOpen()) return;
  beginExchange(session_, shell_, Exchange::LoadGroup, {.closePanel = true, .stop = Polling::PollOnly});
  writeGroup(text);
}

// The header goes out, the window runs for 100 ms, then the body; applyGroup then shows the group
// in the editor. The exchange ends as Done whether or not imageUpload wrote anything.
void GroupFiles::writeGroup(const std::string& text) {
  uploadText_ = text;
  continueExchange(session_, shell_, {.progressBox = true, .lock = true});
  progress_ = 0;
  // Timer12 advances the progress bar during the waits below.
  Timer12.start();
  sendImageHeader(session_, kCurrentGroupTarget);
  session_.waitProcessingMessages(100);
  imageUpload(session_, uploadText_, kCurrentGroupTarget);
  session_.applyGroup(uploadText_);
  session_.waitProcessingMessages(kSingleLoadWaitMs);
  endExchange(session_, shell_, Exchange::LoadGroup, ExchangeEnding::Done, {.resume = Polling::PollOnly});
}

// ---- load all stored groups

void GroupFiles::loadBank() {
  if (!session_.portOpen()) return;
  beginExchange(session_, shell_, Exchange::LoadBank, {.closePanel = true, .stop = Polling::PollOnly});
  RzMemo1.clear();
  const ExchangeEnd giveUp{.release = false, .resume = Polling::PollOnly};
  const std::optional<std::string> path = dialogs_.openFile(bankFileDialog());
  // readIntoMemo runs only when a path was chosen.
  const bool read = path && readIntoMemo(*path);
  // A cancel ends as Cancelled. An unreadable or damaged file, or a readable file with no lines,
  // ends as Failed; in the empty case no message is shown.
  if ((path && !read) || RzMemo1.lineCount() == 0) {
    endExchange(session_, shell_, Exchange::LoadBank,
                path ? ExchangeEnding::Failed : ExchangeEnding::Cancelled, giveUp);
    return;
  }
  if (!isBankFile(RzMemo1.lines())) {
    endExchange(session_, shell_, Exchange::LoadBank, ExchangeEnding::Failed, giveUp);
    dialogs_.message(kFileDamaged);
    return;
  }
  // The lock and progress box come only after the file has passed its checks; Timer10 then writes
  // one slot per tick.
  continueExchange(session_, shell_, {.progressBox = true, .lock = true});
  groupCounter_ = 0;
  Timer10.start();
}

void GroupFiles::bankWriteTick() {
  // Stopped first, so the waits inside this tick cannot let it fire again; it is restarted only
  // after a successful write.
  Timer10.stop();
  continueExchange(session_, shell_, {.stop = Polling::PollOnly});
  uploadText_ = RzMemo1.lines()[groupCounter_];
  const int slot = ++groupCounter_;
  sendImageHeader(session_, slot);
  session_.waitProcessingMessages(50);
  if (!imageUpload(session_, uploadText_, slot)) {
    // The line is gone: the rest cannot follow, and the window must not stay locked.
    groupCounter_ = 0;
    endExchange(session_, shell_, Exchange::LoadBank, ExchangeEnding::LineLost,
                {.resume = Polling::PollOnly});
    return;
  }
  // Each slot adds 5 percent, so with 20 groups slot 20 shows 100.
  shell_.setProgress(slot * 5);
  if (slot < static_cast<int>(kBankGroups)) {
    Timer10.start();  // the next line follows a second later
    return;
  }
  groupCounter_ = 0;
  // The device gets a second to settle and both buffers are cleared before the names request goes
  // out.
  continueExchange(session_, shell_, {.settleMs = 1000, .clearReceived = true, .clearTransmit = true});
  // The device's names may have changed with the groups.
  session_.sendNow(namesRequestFrame(session_.target().wire()));
  session_.waitProcessingMessages(50);
  endExchange(session_, shell_, Exchange::LoadBank, ExchangeEnding::Done, {.resume = Polling::PollOnly});
}

}  // namespace audiodsp
