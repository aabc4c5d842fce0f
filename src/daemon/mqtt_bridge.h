#pragma once
// audiodspd on an MQTT broker (MQTT 5, libmosquitto): what the daemon knows of each device, published
// retained under PREFIX/NAME/LINE/ID/ (state, status, availability), and commands taken on set,
// preset/recall and preset/store, run on the line's worker as the HTTP API runs them and answered on
// …/result and on the request's response topic. The daemon's own PREFIX/NAME/availability says online,
// offline when it stops, and offline through the broker's last will when it died or lost its network.
//
// Home Assistant finds every device through discovery configs (ha_discovery.h). A device away for
// longer than `forget` has all its retained messages cleared, also one the broker still holds from an
// earlier run that this daemon no longer finds.
//
// libmosquitto runs the connection on a thread of its own and reconnects with a growing pause;
// everything it hears is posted to the daemon's loop, where all the bridge's state lives.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "daemon/api_worker.h"
#include "daemon/daemon_api.h"
#include "daemon/device_state.h"
#include "platform/timer.h"

struct mosquitto;

namespace audiodsp {

// The daemon's MQTT options as given.
struct MqttSetup {
  std::string url;           // --mqtt mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty: no MQTT
  std::string caFile;        // --mqtt-ca: the broker's CA for mqtts://, else the system's
  std::string user;          // --mqtt-user
  std::string passwordFile;  // --mqtt-password-file: its first line
  std::string prefix = "audiodsp";
  std::string name;          // --name; the host name when empty
  double forgetSeconds = 600;  // --mqtt-forget
};

// The options read and checked.
struct MqttOptions {
  std::string host;
  int port = 1883;
  bool tls = false;
  std::string caFile, user, password;
  std::string prefix, name;
  // A device that comes online has its preset names read (for the preset select); off when the daemon
  // sends nothing of its own (--poll 0).
  bool readNames = true;
  // How long a device may be away before its retained messages are cleared.
  std::chrono::seconds forget{600};
};

// The options for a setup, or why it cannot be used (an error text).
std::string mqttOptions(const MqttSetup& setup, MqttOptions& options);
// A name as one topic level: the characters MQTT gives a meaning ('/', '+', '#') replaced by '_'.
std::string topicLevel(const std::string& name);

// A line the bridge publishes and operates.
struct MqttLine {
  std::function<ApiLine()> info;  // on the loop
  DeviceState* state = nullptr;   // outlives the bridge
  ApiWorker* worker = nullptr;    // ended before the bridge
};

class MqttBridge {
 public:
  using Log = std::function<void(const std::string&)>;
  MqttBridge(MqttOptions options, EventLoop& loop, std::vector<MqttLine> lines, Log log);
  // Says offline and leaves the broker.
  ~MqttBridge();
  MqttBridge(const MqttBridge&) = delete;
  MqttBridge& operator=(const MqttBridge&) = delete;

  // Starts the connection's thread; an error text when the options cannot be used. A broker that is not
  // there yet is no error: the bridge keeps trying.
  std::string start();
  // A line lost or back: its devices' availability; loop thread.
  void lineChanged(size_t index);

  // How long a command's id is remembered, and its result answered again instead of running it twice.
  static constexpr std::chrono::minutes kIdMemory{10};

 private:
  struct Line {
    MqttLine access;
    std::string level;  // the line's name as a topic level
    int listening = 0;
  };
  // Where a result goes besides …/result: the request's response topic and correlation data.
  struct ReplyTo {
    std::string topic, correlation;
  };
  struct Remembered {
    std::chrono::steady_clock::time_point taken;
    bool done = false;
    nlohmann::json result;
    std::vector<std::pair<std::string, ReplyTo>> waiting;  // results topics of repeats while it runs
  };

  // Loop thread.
  void connected(int code);
  void disconnected(int code);
  void message(const std::string& topic, const std::string& payload, const ReplyTo& replyTo);
  void answer(const nlohmann::json& result, const std::string& resultTopic, const ReplyTo& replyTo);
  void finish(const nlohmann::json& key, const nlohmann::json& result, const std::string& resultTopic,
              const ReplyTo& replyTo);
  void changed(Line& line, const DeviceChange& change);
  void publishDevice(const Line& line, int id);
  void readNames(Line& line, int id);
  void publishDiscovery(const Line& line, int id);
  void publishState(const Line& line, int id);
  void publishStatus(const Line& line, int id);
  void publishAvailability(const Line& line, int id);
  void publish(const std::string& topic, const std::string& payload, bool retain);
  std::string deviceTopic(const Line& line, int id) const;
  std::string deviceTopic(const std::string& level, int id) const;
  // A device's own availability message heard from the broker (ours, or kept from an earlier run).
  void heardDevice(const std::string& level, int id);
  // Devices away for longer than `forget` have their retained messages cleared.
  void sweep();
  void clearDevice(const std::string& level, int id);

  const MqttOptions options_;
  const std::function<void(std::function<void()>)> toLoop_;
  const Log log_;
  const std::string base_;  // PREFIX/NAME
  std::vector<std::unique_ptr<Line>> lines_;
  std::map<std::string, Remembered> ids_;  // by the id's JSON text
  std::set<std::pair<const Line*, int>> reading_;  // devices whose names are being read
  std::set<std::pair<const Line*, int>> stated_;   // devices whose state went out on this connection
  std::map<std::pair<const Line*, int>, double> volume_;  // the last master volume that was not "Mute"
  // By line level and ID: devices not online since then (also ones only the broker remembers), and
  // those whose retained messages were cleared, which stay unpublished until they are back.
  std::map<std::pair<std::string, int>, std::chrono::steady_clock::time_point> away_;
  std::set<std::pair<std::string, int>> cleared_;
  Timer sweep_;
  bool connected_ = false;                 // loop thread
  bool everConnected_ = false;
  bool toldAway_ = false;  // that the broker cannot be reached, since the last connection
  std::set<std::string> errorsTold_;  // libmosquitto's errors logged since the last connection
  mosquitto* client_ = nullptr;
  // Told by the connection's thread when a connection ended (the last one, as the daemon stops).
  std::mutex goneMutex_;
  std::condition_variable goneWake_;
  bool gone_ = false;
};

}  // namespace audiodsp
