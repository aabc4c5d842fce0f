#include "client/client_line.h"

#include <algorithm>
#include <array>

#include "protocol/line_time.h"

namespace audiodsp {

ClientLine::ClientLine(ScheduledLoop& loop, SerialDevice& device) : loop_(loop), device_(device) {}

ClientLine::~ClientLine() {
  close();
}

std::error_code ClientLine::open(const std::string& path) {
  close();
  if (const std::error_code error = device_.open(path)) return error;
  rx_.clear();
  session_ = std::make_shared<int>(0);
  gate_.open();
  const std::weak_ptr<int> session = session_;
  if (!device_.startReader(gate_, [this, session] {
        loop_.post([this, session] {
          if (session.lock()) readWaiting();
        });
      })) {
    device_.close();
    session_.reset();
    return std::make_error_code(std::errc::io_error);
  }
  return {};
}

void ClientLine::close() {
  // What is still going out belongs to this run: a line that buffers it (a pseudo-terminal, a network
  // server) would otherwise hand it on after we are gone, into the next run's requests.
  if (device_.isOpen()) loop_.wait(msUntilSent());
  session_.reset();
  device_.close();
}

void ClientLine::readWaiting() {
  std::array<uint8_t, 512> buffer{};
  for (;;) {
    std::size_t got = 0;
    if (device_.read(buffer, got) || got == 0) break;
    rx_.insert(rx_.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  gate_.open();
}

std::error_code ClientLine::send(std::span<const uint8_t> bytes) {
  if (!device_.isOpen()) return std::make_error_code(std::errc::not_connected);
  loop_.processEvents();
  rx_.clear();
  // After whatever was still going out.
  sentByMicros_ = std::max(sentByMicros_, loop_.micros()) + lineMicros(bytes.size());
  return device_.write(bytes);
}

uint32_t ClientLine::msUntilSent() const {
  const uint64_t now = loop_.micros();
  return sentByMicros_ > now ? static_cast<uint32_t>((sentByMicros_ - now + 999) / 1000) : 0;
}

bool ClientLine::waitFor(const std::function<bool(std::span<const uint8_t>)>& whole, uint32_t ms) {
  bool held = false;
  loop_.waitUntil([&] { return (held = whole(rx_)) || device_.dropped(); }, ms);
  return held;
}

}  // namespace audiodsp
