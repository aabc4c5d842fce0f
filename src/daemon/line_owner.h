#pragma once
// One serial line shared by several clients, arbitrated request by request. A client's bytes become
// frames once each is whole; the frames of all clients go out one request at a time, in turns, and
// whatever the line answers goes to the client whose request it answers, or to nobody.
// The daemon's own requests (its search and status poll) take the line only when no client wants it, and
// their replies go to the daemon alone. An observer hears of all of it, whoever asked.
//
// Everything runs on the loop's thread: clients hand in their bytes there, and the line's reader only
// posts. The owner works the same on the virtual clock as in real time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/notify_gate.h"
#include "link/serial_device.h"
#include "platform/scheduled_loop.h"
#include "platform/timer.h"
#include "protocol/frame_reader.h"
#include "protocol/request_table.h"

namespace audiodsp {

// A client as the owner sees it: somewhere to send its replies, and a way to end it.
class LineClient {
 public:
  virtual ~LineClient() = default;
  // The name the log knows it by.
  virtual std::string name() const = 0;
  // Bytes for the client: the replies to its own requests, each one whole.
  virtual void deliver(std::span<const uint8_t> bytes) = 0;
  // The owner has let the client go (it flooded, or the line is gone) and forgotten it: nothing it
  // sends is taken any more. Called on the loop's thread; it must not call back into the owner.
  virtual void cutOff() = 0;
};

// Sees everything that goes over the line and what came of it, whoever asked: the daemon's knowledge of
// the devices is built from this. Called on the loop's thread; it must not call back into the owner
// except to queue a request of its own (LineOwner::ask).
class LineObserver {
 public:
  virtual ~LineObserver() = default;
  // A frame has gone out whole (an image write once its data has followed its header).
  virtual void sent(std::span<const uint8_t> request) = 0;
  // The reply a request brought, whole and as expected; also an acknowledgement that came during a
  // write's hold, given with that write.
  virtual void answered(std::span<const uint8_t> request, std::span<const uint8_t> reply) = 0;
  // A request that expects a reply got none in time (`damaged`: what came was a damaged reply).
  virtual void unanswered(std::span<const uint8_t> request, bool damaged) = 0;
};

struct LineOwnerOptions {
  // How late a reply may be, beyond its own time on the line, counted from the request's last byte.
  uint32_t replyGraceMs = 100;
  // How long a write that gets no reply keeps the line for its client: the device is taking it in.
  uint32_t writeHoldMs = 300;
  uint32_t imageWriteHoldMs = 1000;  // after a 332-byte image write
  // The pause between an image write's header and its data, as the device expects it.
  uint32_t groupWritePauseMs = 100;
  uint32_t storedGroupWritePauseMs = 50;
  // A client with more than this waiting (bytes not yet a frame, and frames not yet sent) is cut off.
  size_t clientLimit = 64 * 1024;
};

class LineOwner {
 public:
  using Log = std::function<void(const std::string& line)>;

  // `device` is open already; `lineName` heads the log lines.
  LineOwner(ScheduledLoop& loop, SerialDevice& device, std::string lineName, LineOwnerOptions options,
            Log log);
  ~LineOwner();
  LineOwner(const LineOwner&) = delete;
  LineOwner& operator=(const LineOwner&) = delete;

  // Starts watching the line; false when its reader cannot start.
  bool start();
  // True until the line has failed (a read or write error, or its far end ended it).
  bool lineUp() const { return up_; }
  // Run once the line has failed, after every client was cut off.
  std::function<void()> onLineLost;

  void attach(LineClient& client);
  // Bytes the client sent; what they complete is queued, the rest is kept until it is whole.
  void receive(LineClient& client, std::span<const uint8_t> bytes);
  // The client has gone. Nothing of it that was not whole goes out; what it has on the line finishes,
  // hold included.
  void leave(LineClient& client);

  size_t clientCount() const { return clients_.size(); }

  // At most one; nullptr to stop telling.
  void setObserver(LineObserver* observer) { observer_ = observer; }

  // The daemon's own requests: each goes out only when the line is free, no client has a frame waiting
  // and no client's hold runs, so a client waits at most for the one such request already on the line.
  // Only requests that expect a reply are taken. `done` gets the whole reply, or nothing when none came
  // (or only a damaged one); no client ever sees either.
  using Answer = std::function<void(std::span<const uint8_t> reply)>;
  bool ask(std::vector<uint8_t> request, Answer done);
  size_t ownRequestsWaiting() const { return own_.size(); }

 private:
  struct OwnRequest {
    std::vector<uint8_t> frame;
    Answer done;
  };
  struct Client {
    LineClient* peer;
    uint64_t serial;  // attach order: the order of turns
    FrameReader reader;
    std::vector<std::vector<uint8_t>> frames;  // whole, waiting for their turn
    size_t queuedBytes = 0;
  };
  // What the line is doing.
  enum class Phase {
    Free,      // nothing on it
    Pause,     // between an image write's header and its data
    Awaiting,  // a request waits for its reply
    Holding,   // a write without reply keeps the line for its client
  };

  Client* find(uint64_t serial);
  Client* find(const LineClient& peer);
  void drop(Client& c, bool cutOff);
  void pump();
  Client* nextInTurn();
  bool othersWaiting(uint64_t serial) const;
  void send(Client& c);
  void sendOwn();
  // Ends the request on the line with what came of it (the reply, or nothing) and tells whom it concerns.
  void conclude(std::span<const uint8_t> reply, bool damaged);
  void sent(const std::vector<uint8_t>& frame, uint64_t sentByMicros);
  void finishRequest();
  void onDeadline();
  void armDeadline(uint64_t atMicros);
  // Writes bytes; returns when the last of them will have left the line, or nullopt when the line failed.
  std::optional<uint64_t> write(std::span<const uint8_t> bytes);
  void readLine();
  void fromLine(const FrameReader::Piece& piece);
  void nobodyWaits(const FrameReader::Piece& piece, const char* why);
  void lose(const std::string& why);
  void say(const std::string& text) const;

  ScheduledLoop& loop_;
  SerialDevice& device_;
  const std::string lineName_;
  const LineOwnerOptions options_;
  const Log log_;
  bool up_ = true;

  std::vector<std::unique_ptr<Client>> clients_;  // in attach order
  uint64_t nextSerial_ = 1;
  uint64_t lastServed_ = 0;

  Phase phase_ = Phase::Free;
  uint64_t current_ = 0;                 // the client whose request is on the line (it may have left since)
  std::vector<uint8_t> request_;         // the request on the line, or the write whose hold runs
  std::optional<OwnRequest> ownOnLine_;  // the daemon's own request on the line
  std::vector<OwnRequest> own_;          // the daemon's own requests, waiting
  LineObserver* observer_ = nullptr;
  std::optional<ExpectedReply> expected_;
  std::vector<uint8_t> pendingFrame_;  // the image write whose data follows the pause
  uint64_t holdUntilMicros_ = 0;       // the current client's hold, also across its later requests
  uint64_t lineFreeMicros_ = 0;        // when what was written will have left the line
  Timer deadline_;

  NotifyGate gate_;
  FrameReader lineReader_;
  // Posted reads find it gone once the owner is.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace audiodsp
