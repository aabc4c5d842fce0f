#pragma once
// Where the API's device operations run: a thread per line that is an ordinary client of the line's
// socket, so a request from the API waits its turn behind the window's and audiodspctl's, and keeps the
// same waits, write spacing, snapping and read-back checks as audiodspctl, with the same code.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "client/device_client.h"
#include "client/operations.h"

namespace audiodsp {

class ApiWorker {
 public:
  // What a job tells of its end besides its outcome: the client's last error (a device that did not
  // answer, a line that went away).
  struct Done {
    Outcome outcome;
    ClientError error = ClientError::None;
  };
  using Job = std::function<Outcome(DeviceClient&)>;
  using Finished = std::function<void(Done)>;

  ApiWorker(std::string socketPath, ClientOptions options);
  // Lets the job under way end at its next safe point and drops those waiting (told as stopped).
  ~ApiWorker();
  ApiWorker(const ApiWorker&) = delete;
  ApiWorker& operator=(const ApiWorker&) = delete;

  // Queues the job; `finished` is called on the worker's thread when it has run.
  void run(Job job, Finished finished);

 private:
  void work();
  Done runOne(const Job& job);

  const std::string socketPath_;
  const ClientOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<Job, Finished>> jobs_;
  bool stopping_ = false;
  struct Connection;
  std::unique_ptr<Connection> connection_;  // worker thread only
  std::thread thread_;
};

}  // namespace audiodsp
