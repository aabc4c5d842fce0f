#include "link/network_serial_device.h"

#include <gensio/gensio.h>
#include <gensio/gensio_os_funcs_public.h>
#include <gensio/sergensio.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace audiodsp {

namespace {

using Clock = std::chrono::steady_clock;

// Errors of the library that have no meaning of their own to the operator, in its own words.
class GensioCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "gensio"; }
  std::string message(int code) const override { return gensio_err_to_str(code); }
};

const std::error_category& gensioCategory() {
  static const GensioCategory category;
  return category;
}

std::error_code fromGensio(int err) {
  switch (err) {
    case GE_CONNREFUSE:
      return NetworkError::Refused;
    case GE_TIMEDOUT:
      return NetworkError::TimedOut;
    case GE_NOTFOUND:
    case GE_HOSTDOWN:
    case GE_UNKNOWN_NAME_ERROR:
    case GE_NAME_ERROR:
    case GE_NAME_INVALID:
      return NetworkError::HostNotFound;
    case GE_REMCLOSE:
    case GE_IOERR:
    case GE_COMMERR:
      return NetworkError::Dropped;
    default:
      return {err, gensioCategory()};
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The library's thread. gensio does its work (connecting, telnet, reading) in whichever thread
// waits in it; this one does nothing else, for every network line of the program. It also frees
// connections once the library has finished closing them, which must not happen inside a callback.

struct NetworkSerialDevice::Connection {
  explicit Connection(std::shared_ptr<Counters> counters) : shared(std::move(counters)) {}

  std::mutex mutex;
  std::condition_variable changed;
  gensio* io = nullptr;
  sergensio* sio = nullptr;
  const std::shared_ptr<Counters> shared;

  // Opening.
  bool openDone = false;
  int openError = 0;
  bool abandoned = false;  // the opener gave up waiting; the library's thread cleans up
  std::array<bool, 4> answered{};
  std::array<int, 4> answerError{};
  std::array<unsigned, 4> answer{};

  // Running.
  std::deque<uint8_t> input;
  bool readPaused = false;
  bool writeRoom = false;
  bool dropPosted = false;  // a pass has been posted since the connection ended
  NotifyGate* gate = nullptr;
  std::function<void()> notify;

  // Posts a notification when bytes are waiting, or the connection has ended and no pass has
  // been told yet, and the gate is open. Called with the mutex held, so a reader being stopped
  // never sees a notification after it has gone.
  void postIfWaiting() {
    if (gate == nullptr || !notify || !gate->isOpen()) return;
    const bool dropNews = shared->dropped && !dropPosted;
    if (input.empty() && !dropNews) return;
    // A pass that finds bytes reads them and is not told of the end; the next one, with nothing
    // left to read, is.
    if (input.empty()) dropPosted = true;
    gate->close();
    notify();
  }

  void resumeReading() {
    if (readPaused && input.size() <= kInputLimit / 2) {
      readPaused = false;
      gensio_set_read_callback_enable(io, true);
    }
  }
};

namespace {

class NetworkService {
 public:
  using Connection = NetworkSerialDevice::Connection;

  // Nullptr when the library cannot be started.
  static NetworkService* instance() {
    static NetworkService service;
    return service.os_ != nullptr ? &service : nullptr;
  }

  gensio_os_funcs* os() const { return os_; }

  // The connection is finished with: the library has closed it or never opened it. Freed on the
  // library's thread, outside any callback.
  void retire(Connection* connection) {
    {
      std::lock_guard lock(mutex_);
      retired_.push_back(connection);
    }
    gensio_os_funcs_wake(os_, waiter_);
  }

  ~NetworkService() {
    if (os_ == nullptr) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    gensio_os_funcs_wake(os_, waiter_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  NetworkService() {
    // The library wakes the thread waiting in it with this signal when another thread gives it
    // new work (a sooner timer); its own process set-up installs the handler and the masks.
    if (gensio_default_os_hnd(GENSIO_DEF_WAKE_SIG, &os_) != 0) {
      os_ = nullptr;
      return;
    }
    waiter_ = gensio_os_funcs_alloc_waiter(os_);
    if (waiter_ == nullptr) {
      os_ = nullptr;
      return;
    }
    std::mutex started;
    std::condition_variable ready;
    bool up = false;
    bool ok = false;
    thread_ = std::thread([&] {
      gensio_os_proc_data* proc = nullptr;
      const bool setUp = gensio_os_proc_setup(os_, &proc) == 0;
      {
        // Told under the lock: the waiting constructor may end, and take `ready` with it, as soon
        // as it has the lock back.
        std::lock_guard lock(started);
        up = true;
        ok = setUp;
        ready.notify_all();
      }
      if (setUp) run();
    });
    std::unique_lock lock(started);
    ready.wait(lock, [&] { return up; });
    if (!ok) {
      thread_.join();
      os_ = nullptr;
    }
  }

  void run() {
    for (;;) {
      gensio_os_funcs_wait(os_, waiter_, 1, nullptr);
      std::vector<Connection*> done;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        done.swap(retired_);
      }
      for (Connection* c : done) {
        if (c->io != nullptr) gensio_free(c->io);
        delete c;
      }
    }
  }

  gensio_os_funcs* os_ = nullptr;
  gensio_waiter* waiter_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Connection*> retired_;
  bool stopping_ = false;
};

using Connection = NetworkSerialDevice::Connection;

void closeDone(gensio*, void* data) {
  NetworkService::instance()->retire(static_cast<Connection*>(data));
}

// Starts closing an open connection; it is freed when the library is done.
void shutDown(Connection* c) {
  if (gensio_close(c->io, closeDone, c) != 0) NetworkService::instance()->retire(c);
}

// Lets go of a connection whose open has ended: closed when it opened, freed when it did not.
void letGo(Connection* c, int openError) {
  if (openError == 0) {
    shutDown(c);
  } else {
    NetworkService::instance()->retire(c);
  }
}

void openDone(gensio*, int err, void* data) {
  auto* c = static_cast<Connection*>(data);
  std::unique_lock lock(c->mutex);
  c->openDone = true;
  c->openError = err;
  if (c->abandoned) {
    lock.unlock();
    letGo(c, err);
    return;
  }
  c->changed.notify_all();
}

int onEvent(gensio* io, void* data, int event, int err, unsigned char* buf, gensiods* buflen,
            const char* const*) {
  auto* c = static_cast<Connection*>(data);
  ++c->shared->callbacks;
  std::lock_guard lock(c->mutex);
  switch (event) {
    case GENSIO_EVENT_READ: {
      if (err != 0) {
        // The server closed the connection or it broke: nothing more will come.
        c->shared->dropped = true;
        gensio_set_read_callback_enable(io, false);
        c->changed.notify_all();
        c->postIfWaiting();
        return 0;
      }
      const gensiods room = c->input.size() < NetworkSerialDevice::kInputLimit
                                ? NetworkSerialDevice::kInputLimit - c->input.size()
                                : 0;
      const gensiods taken = std::min(*buflen, room);
      c->input.insert(c->input.end(), buf, buf + taken);
      if (taken < *buflen) {
        c->readPaused = true;
        gensio_set_read_callback_enable(io, false);
      }
      *buflen = taken;
      c->postIfWaiting();
      return 0;
    }
    case GENSIO_EVENT_WRITE_READY:
      c->writeRoom = true;
      gensio_set_write_callback_enable(io, false);
      c->changed.notify_all();
      return 0;
    default:
      return GE_NOTSUP;
  }
}

// The answers to the four line settings, in the order they are asked.
template <int Index>
void settingDone(sergensio*, int err, unsigned int value, void* data) {
  auto* c = static_cast<Connection*>(data);
  std::lock_guard lock(c->mutex);
  c->answered[Index] = true;
  c->answerError[Index] = err;
  c->answer[Index] = value;
  c->changed.notify_all();
}

struct Resolved {
  std::string spec;  // "ipv4,127.0.0.1" or "ipv6,::1"
  std::error_code error;
};

std::string numericSpec(const addrinfo* found) {
  for (int family : {AF_INET, AF_INET6}) {
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
      if (a->ai_family != family) continue;
      char text[NI_MAXHOST] = {};
      if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
      return std::string(family == AF_INET ? "ipv4," : "ipv6,") + text;
    }
  }
  return {};
}

// Looks the host up, giving up at the deadline: a name server that does not answer would
// otherwise hold the caller for as long as the resolver's own time-outs. A lookup still running
// then finishes on its own thread and is forgotten.
Resolved resolve(const std::string& host, Clock::time_point deadline) {
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Resolved result;
  };
  auto lookup = std::make_shared<Lookup>();
  auto work = [host, lookup](int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    Resolved result;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc == 0) {
      result.spec = numericSpec(found);
      freeaddrinfo(found);
    }
    if (rc != 0 || result.spec.empty()) result.error = NetworkError::HostNotFound;
    std::lock_guard lock(lookup->mutex);
    lookup->finished = true;
    lookup->result = result;
    lookup->done.notify_all();
  };
  // An address written as numbers needs no name server.
  work(AI_NUMERICHOST);
  if (!lookup->result.error) return lookup->result;
  lookup->finished = false;
  try {
    std::thread(work, 0).detach();
  } catch (const std::system_error&) {
    work(0);
  }
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; }))
    return {{}, NetworkError::TimedOut};
  return lookup->result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

NetworkSerialDevice::NetworkSerialDevice() = default;

NetworkSerialDevice::~NetworkSerialDevice() {
  close();
}

std::error_code NetworkSerialDevice::open(const std::string& url) {
  close();
  const std::optional<NetworkAddress> address = parseNetworkAddress(url);
  if (!address) return NetworkError::BadAddress;
  NetworkService* service = NetworkService::instance();
  if (service == nullptr) return NetworkError::Unavailable;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kOpenLimitMs);

  const Resolved where = resolve(address->host, deadline);
  if (where.error) return where.error;
  const bool rfc2217 = address->kind == NetworkAddress::Kind::Rfc2217;
  // No Nagle: a frame's header and body go out in pieces a few ms apart and must not wait for
  // acknowledgements.
  const std::string spec = std::string(rfc2217 ? "telnet(rfc2217),tcp(nodelay)," : "tcp(nodelay),") +
                           where.spec + "," + std::to_string(address->port);

  state_ = std::make_shared<Counters>();
  auto* c = new Connection(state_);
  if (const int rv = str_to_gensio(spec.c_str(), service->os(), onEvent, c, &c->io); rv != 0) {
    c->io = nullptr;
    delete c;
    return fromGensio(rv);
  }
  if (const int rv = gensio_open(c->io, openDone, c); rv != 0) {
    service->retire(c);
    return fromGensio(rv);
  }
  // Gives up on the connection; whatever is still in progress is finished on the library's thread.
  auto giveUp = [c](std::unique_lock<std::mutex>& lock) {
    if (!c->openDone) {
      c->abandoned = true;  // the open's callback closes and frees it
      return;
    }
    lock.unlock();
    letGo(c, c->openError);
  };

  std::unique_lock lock(c->mutex);
  if (!c->changed.wait_until(lock, deadline, [c] { return c->openDone; })) {
    giveUp(lock);
    return NetworkError::TimedOut;
  }
  if (c->openError != 0) {
    const std::error_code error = fromGensio(c->openError);
    giveUp(lock);
    return error;
  }
  // Reading drives the telnet negotiation too, so it is on before the settings are asked.
  gensio_set_read_callback_enable(c->io, true);

  if (rfc2217) {
    c->sio = gensio_to_sergensio(c->io);
    lock.unlock();
    const bool asked = c->sio != nullptr && sergensio_baud(c->sio, 9600, settingDone<0>, c) == 0 &&
                       sergensio_datasize(c->sio, 8, settingDone<1>, c) == 0 &&
                       sergensio_parity(c->sio, SERGENSIO_PARITY_NONE, settingDone<2>, c) == 0 &&
                       sergensio_stopbits(c->sio, 1, settingDone<3>, c) == 0;
    lock.lock();
    if (!asked) {
      giveUp(lock);
      return NetworkError::SettingsRefused;
    }
    const bool answered = c->changed.wait_until(lock, deadline, [c] {
      return c->shared->dropped || std::all_of(c->answered.begin(), c->answered.end(), [](bool a) { return a; });
    });
    if (!answered || c->shared->dropped) {
      giveUp(lock);
      return answered ? NetworkError::Dropped : NetworkError::TimedOut;
    }
    const std::array<unsigned, 4> wanted = {9600, 8, SERGENSIO_PARITY_NONE, 1};
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (c->answerError[i] != 0 || c->answer[i] != wanted[i]) {
        giveUp(lock);
        return NetworkError::SettingsRefused;
      }
    }
  }
  conn_ = c;
  return {};
}

bool NetworkSerialDevice::isOpen() const {
  return conn_ != nullptr;
}

bool NetworkSerialDevice::startReader(NotifyGate& gate, std::function<void()> notify) {
  if (conn_ == nullptr) return false;
  stopReader();
  {
    std::lock_guard lock(conn_->mutex);
    conn_->gate = &gate;
    conn_->notify = std::move(notify);
    conn_->postIfWaiting();
  }
  // Bytes that came in while a receive pass ran are posted when the pass reopens the gate.
  Connection* c = conn_;
  gate.onOpen = [c] {
    std::lock_guard lock(c->mutex);
    c->postIfWaiting();
  };
  return true;
}

void NetworkSerialDevice::stopReader() {
  if (conn_ == nullptr) return;
  std::lock_guard lock(conn_->mutex);
  if (conn_->gate != nullptr) conn_->gate->onOpen = nullptr;
  conn_->gate = nullptr;
  conn_->notify = nullptr;
}

std::error_code NetworkSerialDevice::waiting(std::size_t& count) {
  count = 0;
  if (conn_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
  std::lock_guard lock(conn_->mutex);
  count = conn_->input.size();
  if (count == 0 && conn_->shared->dropped) return NetworkError::Dropped;
  return {};
}

std::error_code NetworkSerialDevice::read(std::span<uint8_t> buffer, std::size_t& got) {
  got = 0;
  if (conn_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
  std::lock_guard lock(conn_->mutex);
  got = std::min(buffer.size(), conn_->input.size());
  std::copy_n(conn_->input.begin(), got, buffer.begin());
  conn_->input.erase(conn_->input.begin(), conn_->input.begin() + static_cast<std::ptrdiff_t>(got));
  conn_->resumeReading();
  return {};
}

std::error_code NetworkSerialDevice::write(std::span<const uint8_t> bytes) {
  if (conn_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
  Connection* c = conn_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (c->shared->dropped) return NetworkError::Dropped;
    {
      std::lock_guard lock(c->mutex);
      c->writeRoom = false;
    }
    gensiods taken = 0;
    if (const int rv = gensio_write(c->io, &taken, bytes.data() + done, bytes.size() - done, nullptr); rv != 0) {
      c->shared->dropped = true;
      return fromGensio(rv);
    }
    done += taken;
    if (done == bytes.size()) break;
    // The connection's buffer is full: wait until it takes more.
    std::unique_lock lock(c->mutex);
    gensio_set_write_callback_enable(c->io, true);
    if (!c->changed.wait_for(lock, std::chrono::milliseconds(kWriteStallMs),
                             [c] { return c->writeRoom || c->shared->dropped.load(); }))
      return NetworkError::TimedOut;
  }
  return {};
}

void NetworkSerialDevice::discardInput() {
  if (conn_ == nullptr) return;
  std::lock_guard lock(conn_->mutex);
  conn_->input.clear();
  conn_->resumeReading();
}

void NetworkSerialDevice::discardAll() {
  // What has gone to the server is the server's; here only the input is ours to drop.
  discardInput();
}

void NetworkSerialDevice::raiseDtr() {
  if (conn_ != nullptr && conn_->sio != nullptr) sergensio_dtr(conn_->sio, SERGENSIO_DTR_ON, nullptr, nullptr);
}

void NetworkSerialDevice::close() {
  if (conn_ == nullptr) return;
  stopReader();
  Connection* c = conn_;
  conn_ = nullptr;
  shutDown(c);
}

bool NetworkSerialDevice::dropped() const {
  return state_ != nullptr && state_->dropped;
}

uint64_t NetworkSerialDevice::callbacks() const {
  return state_ != nullptr ? state_->callbacks.load() : 0;
}

}  // namespace audiodsp
