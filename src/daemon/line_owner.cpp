#include "daemon/line_owner.h"

#include <algorithm>
#include <array>

#include "protocol/frame_codec.h"
#include "protocol/line_time.h"

namespace audiodsp {
namespace {

constexpr uint64_t kMicrosPerMs = 1000;

}  // namespace

LineOwner::LineOwner(ScheduledLoop& loop, SerialDevice& device, std::string lineName,
                     LineOwnerOptions options, Log log)
    : loop_(loop),
      device_(device),
      lineName_(std::move(lineName)),
      options_(options),
      log_(std::move(log)),
      deadline_(loop, "lineDeadline", 1) {
  deadline_.onTimer = [this] {
    deadline_.stop();
    onDeadline();
  };
}

LineOwner::~LineOwner() {
  device_.stopReader();
}

bool LineOwner::start() {
  gate_.open();
  const std::weak_ptr<int> alive = alive_;
  return device_.startReader(gate_, [this, alive] {
    loop_.post([this, alive] {
      if (alive.lock()) readLine();
    });
  });
}

void LineOwner::say(const std::string& text) const {
  if (log_) log_(lineName_ + ": " + text);
}

LineOwner::Client* LineOwner::find(uint64_t serial) {
  for (auto& c : clients_)
    if (c->serial == serial) return c.get();
  return nullptr;
}

LineOwner::Client* LineOwner::find(const LineClient& peer) {
  for (auto& c : clients_)
    if (c->peer == &peer) return c.get();
  return nullptr;
}

void LineOwner::attach(LineClient& client) {
  if (!up_) {
    client.cutOff();
    return;
  }
  clients_.push_back(std::make_unique<Client>(Client{&client, nextSerial_++, {}, {}, 0}));
  say(client.name() + " connected");
}

void LineOwner::leave(LineClient& client) {
  Client* c = find(client);
  if (c == nullptr) return;
  if (c->reader.held() > 0)
    say(client.name() + " gone with " + std::to_string(c->reader.held()) + " bytes of a frame unsent");
  else
    say(client.name() + " gone");
  drop(*c, false);
}

void LineOwner::drop(Client& c, bool cutOff) {
  LineClient* peer = c.peer;
  std::erase_if(clients_, [&](const auto& p) { return p.get() == &c; });
  if (cutOff) peer->cutOff();
}

void LineOwner::receive(LineClient& client, std::span<const uint8_t> bytes) {
  Client* c = find(client);
  if (c == nullptr) return;
  for (FrameReader::Piece& piece : c->reader.read(bytes)) {
    switch (piece.kind) {
      case FrameReader::Piece::Frame:
        c->queuedBytes += piece.bytes.size();
        c->frames.push_back(std::move(piece.bytes));
        break;
      case FrameReader::Piece::Damaged:
        say(client.name() + ": frame with a wrong check byte dropped: " + toHex(piece.bytes));
        break;
      case FrameReader::Piece::Noise:
        say(client.name() + ": " + std::to_string(piece.bytes.size()) +
            " bytes that are no frame of the protocol dropped");
        break;
    }
  }
  if (c->reader.held() + c->queuedBytes > options_.clientLimit) {
    say(client.name() + ": more than " + std::to_string(options_.clientLimit / 1024) +
        " KiB waiting; cut off");
    drop(*c, true);
  }
  pump();
}

bool LineOwner::ask(std::vector<uint8_t> request, Answer done) {
  if (!up_ || !expectedReply(request)) return false;
  own_.push_back({std::move(request), std::move(done)});
  // Asked from an observer's call, the line may be half-way through a change of phase: it goes out
  // from the loop.
  const std::weak_ptr<int> alive = alive_;
  loop_.post([this, alive] {
    if (alive.lock()) pump();
  });
  return true;
}

bool LineOwner::othersWaiting(uint64_t serial) const {
  return std::any_of(clients_.begin(), clients_.end(),
                     [serial](const auto& c) { return c->serial != serial && !c->frames.empty(); });
}

// The next client after the one served last, in attach order, that has a frame waiting.
LineOwner::Client* LineOwner::nextInTurn() {
  Client* first = nullptr;
  for (auto& c : clients_) {
    if (c->frames.empty()) continue;
    if (c->serial > lastServed_) return c.get();
    if (first == nullptr) first = c.get();
  }
  return first;
}

void LineOwner::pump() {
  while (up_) {
    if (phase_ == Phase::Holding) {
      // The holder's next frame goes out within its hold, unless someone else waits for a turn: then
      // the hold runs out and the turns go on.
      // A hold outlives a client that left: the device is still taking in what it wrote.
      Client* holder = find(current_);
      if (holder == nullptr || holder->frames.empty() || othersWaiting(current_)) return;
      send(*holder);
      continue;
    }
    if (phase_ != Phase::Free) return;
    Client* next = nextInTurn();
    if (next == nullptr) {
      if (own_.empty()) return;
      sendOwn();
      continue;
    }
    if (next->serial != current_) holdUntilMicros_ = 0;
    send(*next);
  }
}

void LineOwner::send(Client& c) {
  std::vector<uint8_t> frame = std::move(c.frames.front());
  c.frames.erase(c.frames.begin());
  c.queuedBytes -= frame.size();
  lastServed_ = c.serial;
  current_ = c.serial;
  expected_.reset();
  if (frame.size() == kImageFrameSize) {
    // The device takes an image write only with a pause after its header.
    const auto headerOut = write(std::span(frame).first(kHeaderSize));
    if (!headerOut) return;
    const uint32_t pause =
        frame[6] == kCmdStoredGroup ? options_.storedGroupWritePauseMs : options_.groupWritePauseMs;
    pendingFrame_ = std::move(frame);
    phase_ = Phase::Pause;
    armDeadline(*headerOut + pause * kMicrosPerMs);
    return;
  }
  if (const auto out = write(frame)) sent(frame, *out);
}

void LineOwner::sendOwn() {
  ownOnLine_ = std::move(own_.front());
  own_.erase(own_.begin());
  current_ = 0;  // no client's: its reply goes to none of them
  holdUntilMicros_ = 0;
  const std::vector<uint8_t> frame = ownOnLine_->frame;
  if (const auto out = write(frame)) sent(frame, *out);
}

void LineOwner::sent(const std::vector<uint8_t>& frame, uint64_t sentByMicros) {
  request_ = frame;
  expected_ = expectedReply(frame);
  if (expected_) {
    phase_ = Phase::Awaiting;
    armDeadline(sentByMicros + (expected_->form().lineMs() + options_.replyGraceMs) * kMicrosPerMs);
  } else {
    const uint32_t hold = frame.size() == kImageFrameSize ? options_.imageWriteHoldMs : options_.writeHoldMs;
    holdUntilMicros_ = std::max(holdUntilMicros_, sentByMicros + hold * kMicrosPerMs);
    phase_ = Phase::Holding;
    armDeadline(holdUntilMicros_);
  }
  if (observer_) observer_->sent(frame);
}

void LineOwner::conclude(std::span<const uint8_t> reply, bool damaged) {
  if (ownOnLine_) {
    const OwnRequest own = std::move(*ownOnLine_);
    ownOnLine_.reset();
    if (damaged) nobodyWaits({FrameReader::Piece::Damaged, {reply.begin(), reply.end()}}, "a damaged reply");
    if (observer_) {
      if (reply.empty() || damaged)
        observer_->unanswered(own.frame, damaged);
      else
        observer_->answered(own.frame, reply);
    }
    if (own.done) own.done(damaged ? std::span<const uint8_t>{} : reply);
    return;
  }
  if (!reply.empty()) {
    if (Client* c = find(current_))
      c->peer->deliver(reply);
    else
      nobodyWaits({FrameReader::Piece::Frame, {reply.begin(), reply.end()}},
                  "a reply for a client that has gone");
  }
  if (!observer_) return;
  if (reply.empty() || damaged)
    observer_->unanswered(request_, damaged);
  else
    observer_->answered(request_, reply);
}

void LineOwner::armDeadline(uint64_t atMicros) {
  const uint64_t now = loop_.micros();
  const uint64_t ms = atMicros > now ? (atMicros - now + kMicrosPerMs - 1) / kMicrosPerMs : 0;
  deadline_.stop();
  deadline_.setInterval(static_cast<uint32_t>(std::max<uint64_t>(ms, 1)));
  deadline_.start();
}

void LineOwner::onDeadline() {
  switch (phase_) {
    case Phase::Pause: {
      const std::vector<uint8_t> frame = std::move(pendingFrame_);
      pendingFrame_.clear();
      if (const auto out = write(std::span(frame).subspan(kHeaderSize))) sent(frame, *out);
      break;
    }
    case Phase::Awaiting:
      // A device that does not answer is no news (a search asks every ID); the rest of a reply is.
      for (const FrameReader::Piece& piece : lineReader_.dropHeld()) nobodyWaits(piece, "a reply cut short");
      conclude({}, false);
      finishRequest();
      break;
    case Phase::Holding:
      phase_ = Phase::Free;
      holdUntilMicros_ = 0;
      break;
    case Phase::Free:
      break;
  }
  pump();
}

void LineOwner::finishRequest() {
  deadline_.stop();
  expected_.reset();
  phase_ = Phase::Free;
  // A reply within the requester's own hold returns the line to that hold.
  if (holdUntilMicros_ > loop_.micros() && find(current_) != nullptr) {
    phase_ = Phase::Holding;
    armDeadline(holdUntilMicros_);
  }
}

std::optional<uint64_t> LineOwner::write(std::span<const uint8_t> bytes) {
  // A serial port returns once the bytes are out; a pseudo-terminal or a network line takes them at
  // once and they still need their time on the wire, behind what was written before them.
  const uint64_t start = std::max(loop_.micros(), lineFreeMicros_);
  if (const std::error_code error = device_.write(bytes)) {
    lose("write failed: " + error.message());
    return std::nullopt;
  }
  lineFreeMicros_ = std::max(loop_.micros(), start + lineMicros(bytes.size()));
  return lineFreeMicros_;
}

void LineOwner::readLine() {
  std::array<uint8_t, 1024> buffer{};
  size_t total = 0;
  for (;;) {
    std::size_t got = 0;
    if (const std::error_code error = device_.read(buffer, got)) {
      lose(error.message());
      return;
    }
    if (got == 0) break;
    total += got;
    for (const FrameReader::Piece& piece : lineReader_.read(std::span(buffer).first(got))) fromLine(piece);
    if (!up_) return;
  }
  if (device_.dropped()) {
    lose("ended by its far end");
    return;
  }
  // A reader wakes us for bytes or for a line that hung up; a pass that finds nothing is the latter
  // (a terminal whose other end has closed reads as empty, not as an error).
  if (total == 0) {
    lose("hung up");
    return;
  }
  gate_.open();
  pump();
}

void LineOwner::fromLine(const FrameReader::Piece& piece) {
  if (piece.kind == FrameReader::Piece::Noise) {
    nobodyWaits(piece, "noise");
    return;
  }
  const std::span<const uint8_t> bytes = piece.bytes;
  bool forCurrent = false;
  if (phase_ == Phase::Awaiting) {
    // A damaged reply with the right header goes to its requester too: it asks again at once.
    forCurrent = checkReply(bytes, *expected_) == ReplyCheck::Whole ||
                 (piece.kind == FrameReader::Piece::Damaged && bytes[3] == expected_->address &&
                  bytes[4] == expected_->form().type && bytes[6] == expected_->form().command);
  } else if (phase_ == Phase::Holding) {
    forCurrent = piece.kind == FrameReader::Piece::Frame && bytes[4] == kTypeAck;
  }
  if (!forCurrent) {
    nobodyWaits(piece, "a reply nobody waits for");
    return;
  }
  if (phase_ == Phase::Awaiting) {
    conclude(bytes, piece.kind == FrameReader::Piece::Damaged);
    finishRequest();
    return;
  }
  // An acknowledgement within a write's hold.
  if (Client* c = find(current_)) {
    c->peer->deliver(bytes);
  } else {
    nobodyWaits(piece, "a reply for a client that has gone");
  }
  if (observer_) observer_->answered(request_, bytes);
}

void LineOwner::nobodyWaits(const FrameReader::Piece& piece, const char* why) {
  say(std::string(why) + " dropped: " + toHex(piece.bytes));
}

void LineOwner::lose(const std::string& why) {
  if (!up_) return;
  up_ = false;
  deadline_.stop();
  phase_ = Phase::Free;
  device_.stopReader();
  say("line lost: " + why);
  std::vector<std::unique_ptr<Client>> gone = std::move(clients_);
  clients_.clear();
  for (auto& c : gone) {
    say(c->peer->name() + " gone with the line");
    c->peer->cutOff();
  }
  // The daemon's own requests come to nothing; the devices are not to blame, so no observer hears of it.
  std::vector<OwnRequest> own = std::move(own_);
  own_.clear();
  if (ownOnLine_) own.insert(own.begin(), std::move(*ownOnLine_));
  ownOnLine_.reset();
  for (OwnRequest& r : own)
    if (r.done) r.done({});
  if (onLineLost) onLineLost();
}

}  // namespace audiodsp
