#include "daemon/api_worker.h"

#include "client/client_line.h"
#include "link/unix_socket_serial_device.h"
#include "platform/real_time_loop.h"

namespace audiodsp {

// The worker's client of the line, kept between jobs and opened again once the daemon dropped it (the
// line was lost and is back).
struct ApiWorker::Connection {
  RealTimeLoop loop;
  UnixSocketSerialDevice socket;
  ClientLine line{loop, socket};
  std::unique_ptr<DeviceClient> client;  // one for the connection: it keeps the spacing of writes
};

ApiWorker::ApiWorker(std::string socketPath, ClientOptions options)
    : socketPath_(std::move(socketPath)), options_(options), thread_([this] { work(); }) {}

ApiWorker::~ApiWorker() {
  std::deque<std::pair<Job, Finished>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  // A restore under way finishes the frame it is writing and stops between groups.
  requestStop();
  wake_.notify_all();
  thread_.join();
  for (auto& [job, finished] : dropped) finished({{Failure::Stopped, "the daemon is stopping", {}}, {}});
}

void ApiWorker::run(Job job, Finished finished) {
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace_back(std::move(job), std::move(finished));
  }
  wake_.notify_one();
}

void ApiWorker::work() {
  while (true) {
    std::pair<Job, Finished> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      next = std::move(jobs_.front());
      jobs_.pop_front();
    }
    next.second(runOne(next.first));
  }
  connection_.reset();
}

ApiWorker::Done ApiWorker::runOne(const Job& job) {
  if (connection_ && (!connection_->line.isOpen() || connection_->line.dropped())) connection_.reset();
  if (!connection_) {
    connection_ = std::make_unique<Connection>();
    if (const std::error_code error = connection_->line.open(socketPath_)) {
      connection_.reset();
      return {{Failure::Line, "the line is not open: " + error.message(), {}}, ClientError::Line};
    }
    connection_->client = std::make_unique<DeviceClient>(connection_->line, options_);
  }
  Outcome outcome = job(*connection_->client);
  return {std::move(outcome), connection_->client->lastError()};
}

}  // namespace audiodsp
