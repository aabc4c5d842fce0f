#pragma once
// A line's endpoint: a unix stream socket on which each connection is a client of the line's owner and
// speaks the device protocol as on the serial line. A thread of its own waits for connections and
// client bytes and posts them to the loop; everything the owner does with them happens there.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "daemon/line_owner.h"
#include "platform/event_loop.h"

namespace audiodsp {

class LineSocket {
 public:
  // `mode` is the socket's file mode: who may connect.
  LineSocket(EventLoop& loop, LineOwner& owner, std::string path, unsigned mode = 0600);
  ~LineSocket();
  LineSocket(const LineSocket&) = delete;
  LineSocket& operator=(const LineSocket&) = delete;

  // Makes the socket (with its mode) and starts taking connections. A socket file left at
  // the path by an earlier run is replaced.
  std::error_code listen();
  // Stops taking connections and removes the socket, so that connecting is refused; every client
  // still connected is closed. Call on the loop's thread.
  void close();
  bool listening() const { return listenFd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  class Connection;

  void acceptLoop(std::stop_token stop);
  void connected(uint64_t id, int fd);
  void received(uint64_t id, std::vector<uint8_t> bytes);
  void gone(uint64_t id);

  EventLoop& loop_;
  LineOwner& owner_;
  const std::string path_;
  const unsigned mode_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::jthread thread_;
  uint64_t clientCount_ = 0;                                 // the listening thread only
  std::map<uint64_t, std::unique_ptr<Connection>> clients_;  // the loop's thread only
  // Posted events find it gone once the socket is.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace audiodsp
