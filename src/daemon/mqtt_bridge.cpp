/*
 * Connects the daemon's device lines to an MQTT broker through libmosquitto. mqttOptions turns the
 * command-line setup into options; the constructor listens to each line's device state, and
 * start() makes the client and starts libmosquitto's thread. Every libmosquitto callback runs on
 * that thread and only posts work to the event loop through toLoop_, so the bridge's maps and
 * flags are touched on the loop; gone_ is the one field shared across threads, under goneMutex_.
 * On each connection it subscribes to the command topics and publishes again the retained
 * discovery, availability, state and status; commands run on the line's worker and are answered on
 * a result topic, and a timer clears retained messages of devices away too long.
 */
#include "daemon/mqtt_bridge.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "client/param_json.h"
#include "daemon/api_json.h"
#include "daemon/api_request.h"
#include "daemon/ha_discovery.h"

namespace audiodsp {
namespace {

using json = nlohmann::json;
constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kFirstRetrySeconds = 1, kLastRetrySeconds = 30;
// QoS 1 is at-least-once delivery, so a command may arrive twice; the command "id" remembered in
// message() answers such repeats.
constexpr int kQos = 1;
constexpr std::chrono::seconds kGoneWait{2};  // for the disconnection to leave, when the daemon stops
constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";

// Writes `password` only on success. Any group or other permission bit fails the 077 test: a mode
// of 0640 leaves 040 and is refused. Only the first line is taken, with a trailing '\r' from a
// CRLF file dropped.
bool readPasswordFile(const std::string& path, std::string& password, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) < 0) {
    error = "cannot read the password file " + path;
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    error = "the password file " + path + " may be read by others; make it readable by its owner only (chmod 600)";
    return false;
  }
  std::ifstream in(path);
  std::string line;
  // An empty or unreadable file makes getline fail, and the cleared line is then refused as
  // holding no password.
  if (!in || !std::getline(in, line)) line.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    error = "the password file " + path + " holds no password (its first line is the password)";
    return false;
  }
  password = line;
  return true;
}

// A refusal of the API (its body {"error": …, "key": …, …}) as a command's result fields.
json errorFields(const HttpResponse& response) {
  // Parsing without a callback and with exceptions off yields a discarded value instead of
  // throwing on bad text.
  json body = json::parse(response.body, nullptr, false);
  // A body that is not a JSON object becomes the error text whole; an object is passed on with all
  // its fields.
  if (body.is_discarded() || !body.is_object()) return {{"error", response.body}};
  return body;
}

json failed(const std::string& text) {
  return {{"error", text}};
}

// {"preset": N} with N 1..8, and "name" for a store; nothing else.
std::optional<json> presetError(const json& doc, bool store) {
  const char* shape = store ? "the message must be {\"preset\": N, \"name\": \"...\"} with N 1..8"
                            : "the message must be {\"preset\": N} with N 1..8";
  // The caller has already erased "id", so it does not count towards the size: {"preset": 3} is a
  // recall, while {"preset": 3, "name": "x"} is refused for a recall and is exactly what a store
  // needs.
  if (!doc.contains("preset") || !doc["preset"].is_number_integer() || doc["preset"].get<int>() < 1 ||
      doc["preset"].get<int>() > 8 || doc.size() != (store ? 2u : 1u) ||
      (store && (!doc.contains("name") || !doc["name"].is_string())))
    return failed(shape);
  return std::nullopt;
}

}  // namespace

// Replacing '/', '+' and '#' keeps a name to one topic level without wildcards, e.g. "a/b+"
// becomes "a_b_"; different names may therefore end up on the same level.
std::string topicLevel(const std::string& name) {
  std::string level = name;
  for (char& c : level)
    if (c == '/' || c == '+' || c == '#') c = '_';
  return level;
}

// Returns an empty string on success, else the message to show; `options` is filled as it goes and
// may be partly set when an error is returned.
std::string mqttOptions(const MqttSetup& setup, MqttOptions& options) {
  std::string rest;
  if (setup.url.rfind("mqtt://", 0) == 0) {
    rest = setup.url.substr(7);
  } else if (setup.url.rfind("mqtts://", 0) == 0) {
    rest = setup.url.substr(8);
    options.tls = true;
    // The TLS default port, kept unless the URL gives one.
    options.port = 8883;
  } else {
    return "--mqtt " + setup.url + ": mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  // HOST, HOST:PORT, [V6ADDRESS] or [V6ADDRESS]:PORT.
  std::string port;
  if (rest.rfind('[', 0) == 0) {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return "--mqtt " + setup.url + ": no ] after the address";
    options.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return "--mqtt " + setup.url + ": :PORT after the address";
      port = rest.substr(close + 2);
    }
  } else {
    // For "host:1883" the last colon gives host "host" and port "1883"; without a colon substr(0,
    // npos) keeps the whole text and the port stays empty.
    const size_t colon = rest.rfind(':');
    options.host = rest.substr(0, colon);
    if (colon != std::string::npos) port = rest.substr(colon + 1);
  }
  // A slash left in the host means the URL had a path, which is refused.
  if (options.host.empty() || options.host.find('/') != std::string::npos)
    return "--mqtt " + setup.url + ": no host";
  // A port is checked only when the text has a colon or ']': "host:" is refused, "[::1]" keeps the
  // default port, "[::1]:" is refused because the text does not end in ']'.
  if (rest.find(':') != std::string::npos || rest.find(']') != std::string::npos) {
    const auto n = numberIn(port, 1, 65535);
    if (!n && !(port.empty() && rest.back() == ']')) return "--mqtt " + setup.url + ": a port is 1..65535";
    if (n) options.port = *n;
  }
  if (!setup.caFile.empty() && !options.tls) return "--mqtt-ca needs an mqtts:// broker";
  // Checked here so an unreadable CA file is reported at startup rather than at the first TLS
  // handshake.
  if (!setup.caFile.empty() && ::access(setup.caFile.c_str(), R_OK) != 0)
    return "--mqtt-ca " + setup.caFile + ": cannot read it";
  options.caFile = setup.caFile;
  // A user without a password file is allowed; start() then passes no password.
  if (!setup.passwordFile.empty() && setup.user.empty()) return "--mqtt-password-file needs --mqtt-user";
  options.user = setup.user;
  std::string error;
  if (!setup.passwordFile.empty() && !readPasswordFile(setup.passwordFile, options.password, error)) return error;
  // Slashes inside the prefix are allowed, e.g. "home/audio", adding levels on purpose; only an
  // empty prefix, wildcards or a slash at either end are refused.
  if (setup.prefix.empty() || setup.prefix.find_first_of("+#") != std::string::npos || setup.prefix.front() == '/' ||
      setup.prefix.back() == '/')
    return "--mqtt-prefix " + setup.prefix + ": topic levels without +, # or a slash at either end";
  options.prefix = setup.prefix;
  options.name = setup.name;
  if (options.name.empty()) {
    // The buffer is zeroed and gethostname is given one byte less, so the name stays terminated
    // even when cut short.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) options.name = host;
  }
  if (options.name.empty()) return "no host name; give --name NAME";
  // The name is one level of every topic, so it gets the same replacements as a line's name.
  options.name = topicLevel(options.name);
  // Up to seven days, 7 × 24 × 3600 = 604800 seconds.
  if (!(setup.forgetSeconds >= 1 && setup.forgetSeconds <= 7 * 24 * 3600))
    return "--mqtt-forget: 1 .. 604800 seconds";
  options.forget = std::chrono::seconds(static_cast<long>(setup.forgetSeconds));
  return {};
}

// Worked sweep period: a forget time of 3600 s gives 360000 ms, clamped to 60000; one of 5 s gives
// 500 ms, raised to 1000.
MqttBridge::MqttBridge(MqttOptions options, EventLoop& loop, std::vector<MqttLine> lines, Log log)
    : options_(std::move(options)),
      toLoop_([&loop](std::function<void()> fn) { loop.post(std::move(fn)); }),
      log_(std::move(log)),
      base_(options_.prefix + "/" + options_.name),
      // Looked at ten times within the time a device may be away, at least every second, at most every minute.
      sweep_(loop, "mqtt-forget",
             static_cast<uint32_t>(std::clamp<long>(std::chrono::milliseconds(options_.forget).count() / 10, 1000, 60000)),
             true) {
  // Paired with mosquitto_lib_cleanup at the end of the destructor.
  mosquitto_lib_init();
  sweep_.onTimer = [this] { sweep(); };
  for (MqttLine& access : lines) {
    // Each Line lives on the heap so its address stays fixed as lines_ grows: the listen callback,
    // volume_, stated_ and reading_ all hold it.
    auto line = std::make_unique<Line>();
    line->level = topicLevel(access.info().name);
    line->access = std::move(access);
    Line* l = line.get();
    // The listening token is kept for unlisten in the destructor.
    line->listening = l->access.state->listen([this, l](const DeviceChange& change) { changed(*l, change); });
    lines_.push_back(std::move(line));
  }
}

MqttBridge::~MqttBridge() {
  // Unlistened first, so no device change reaches the bridge while it is taken apart.
  for (auto& line : lines_) line->access.state->unlisten(line->listening);
  if (client_ != nullptr) {
    // Queued before the disconnection, so sent ahead of it.
    for (const auto& line : lines_)
      for (const auto& [id, device] : line->access.state->devices())
        publish(deviceTopic(*line, id) + "/availability", kOffline, true);
    publish(base_ + "/availability", kOffline, true);
    // The thread ends once the disconnection is sent; it is waited for, else the socket would close
    // with the disconnection still queued.
    {
      std::lock_guard lock(goneMutex_);
      // Reset before the disconnect so that only the disconnection asked for here counts.
      gone_ = false;
    }
    bool left = false;
    if (mosquitto_disconnect(client_) == MOSQ_ERR_SUCCESS) {
      std::unique_lock lock(goneMutex_);
      // Waits at most kGoneWait for the disconnect callback to set gone_; `left` stays false on a
      // timeout or when the disconnect call itself fails.
      left = goneWake_.wait_for(lock, kGoneWait, [this] { return gone_; });
    }
    // Without a broker the thread may be in its pause before the next attempt: it is cancelled.
    mosquitto_loop_stop(client_, !left);
    mosquitto_destroy(client_);
  }
  mosquitto_lib_cleanup();
}

std::string MqttBridge::start() {
  // A clean session, with the bridge as user data: every callback gets it back as `self`.
  client_ = mosquitto_new(("audiodspd-" + options_.name).c_str(), true, this);
  if (client_ == nullptr) return "cannot make an MQTT client";
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  const std::string availability = base_ + "/availability";
  // The will: if the connection drops without a DISCONNECT, the broker publishes a retained
  // "offline" on the daemon's availability topic.
  int rc = mosquitto_will_set_v5(client_, availability.c_str(), static_cast<int>(std::strlen(kOffline)), kOffline,
                                 kQos, true, nullptr);
  if (rc == MOSQ_ERR_SUCCESS && !options_.user.empty())
    rc = mosquitto_username_pw_set(client_, options_.user.c_str(),
                                   options_.password.empty() ? nullptr : options_.password.c_str());
  if (rc == MOSQ_ERR_SUCCESS && options_.tls)
    rc = mosquitto_tls_set(client_, options_.caFile.empty() ? nullptr : options_.caFile.c_str(),
                           options_.caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_reconnect_delay_set(client_, kFirstRetrySeconds, kLastRetrySeconds, true);
  if (rc != MOSQ_ERR_SUCCESS) return std::string("MQTT: ") + mosquitto_strerror(rc);
  // libmosquitto's own errors (a TLS handshake refused, …) say why a connection does not come up; each is
  // said once until one does.
  mosquitto_log_callback_set(client_, [](mosquitto*, void* self, int level, const char* text) {
    // Only error-level messages are kept; errorsTold_ drops a repeat of the same text and is
    // cleared on each successful connection.
    if (level != MOSQ_LOG_ERR || text == nullptr) return;
    auto* bridge = static_cast<MqttBridge*>(self);
    bridge->toLoop_([bridge, text = std::string(text)] {
      if (bridge->errorsTold_.insert(text).second) bridge->log_("MQTT: " + text);
    });
  });
  mosquitto_connect_v5_callback_set(client_, [](mosquitto*, void* self, int code, int, const mosquitto_property*) {
    auto* bridge = static_cast<MqttBridge*>(self);
    bridge->toLoop_([bridge, code] { bridge->connected(code); });
  });
  // gone_ is set right here on libmosquitto's thread, not through the loop, so the destructor's
  // wait sees it without any posted work having to run first.
  mosquitto_disconnect_v5_callback_set(client_, [](mosquitto*, void* self, int code, const mosquitto_property*) {
    auto* bridge = static_cast<MqttBridge*>(self);
    {
      std::lock_guard lock(bridge->goneMutex_);
      bridge->gone_ = true;
    }
    bridge->goneWake_.notify_all();
    bridge->toLoop_([bridge, code] { bridge->disconnected(code); });
  });
  mosquitto_message_v5_callback_set(
      client_, [](mosquitto*, void* self, const mosquitto_message* m, const mosquitto_property* props) {
        auto* bridge = static_cast<MqttBridge*>(self);
        // The payload is taken by its length, as it is not a terminated string.
        std::string topic = m->topic, payload(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen));
        ReplyTo replyTo;
        char* responseTopic = nullptr;
        // Both property reads hand back copies, which are freed once they are copied into replyTo.
        if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &responseTopic, false)) {
          replyTo.topic = responseTopic;
          std::free(responseTopic);
        }
        void* data = nullptr;
        uint16_t length = 0;
        if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
          replyTo.correlation.assign(static_cast<const char*>(data), length);
          std::free(data);
        }
        // Everything is copied into the posted closure, since the message and its properties
        // belong to libmosquitto only for the duration of the callback.
        bridge->toLoop_([bridge, topic = std::move(topic), payload = std::move(payload), replyTo = std::move(replyTo)] {
          bridge->message(topic, payload, replyTo);
        });
      });
  // The thread first: a connection that fails at once is then tried again by it, with the back-off.
  rc = mosquitto_loop_start(client_);
  if (rc != MOSQ_ERR_SUCCESS) return std::string("MQTT: ") + mosquitto_strerror(rc);
  // An invalid address is the one failure returned; any other is logged, and the thread started
  // above keeps trying. toldAway_ keeps disconnected() from logging the same failure a second
  // time.
  rc = mosquitto_connect_async(client_, options_.host.c_str(), options_.port, kKeepAliveSeconds);
  if (rc == MOSQ_ERR_INVAL) return "MQTT: cannot connect to " + options_.host + ": invalid address";
  if (rc != MOSQ_ERR_SUCCESS) {
    toldAway_ = true;
    log_("MQTT: cannot reach the broker " + options_.host + ":" + std::to_string(options_.port) + " yet (" +
         (rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : mosquitto_strerror(rc)) +
         "); trying again");
  }
  return {};
}

void MqttBridge::connected(int code) {
  // A nonzero code is the broker's refusal; nothing is subscribed or published for it.
  if (code != 0) {
    log_("MQTT: the broker refused the connection: " + std::string(mosquitto_reason_string(code)));
    return;
  }
  connected_ = true;
  toldAway_ = false;
  // Cleared so that new errors are logged again and every device's state counts as not yet
  // published on this connection.
  errorsTold_.clear();
  stated_.clear();
  log_(std::string("MQTT: ") + (everConnected_ ? "back on" : "connected to") + " the broker " + options_.host + ":" +
       std::to_string(options_.port) + " as " + base_);
  everConnected_ = true;
  // Devices' availability too: what the broker kept of devices this daemon does not know (any more).
  for (const std::string& topic : {base_ + "/+/+/set", base_ + "/+/+/preset/recall", base_ + "/+/+/preset/store",
                                   base_ + "/+/+/availability", std::string(kDiscoveryStatusTopic)})
    mosquitto_subscribe_v5(client_, nullptr, topic.c_str(), kQos, 0, nullptr);
  // Retained "online" takes the place of the will's "offline".
  publish(base_ + "/availability", kOnline, true);
  const DiscoveryConfig daemon = daemonDiscovery(base_, options_.name);
  publish(daemon.topic, jsonText(daemon.config), true);
  for (const auto& line : lines_)
    for (const auto& [id, device] : line->access.state->devices()) publishDevice(*line, id);
}

void MqttBridge::disconnected(int code) {
  // libmosquitto's own errors, or the reason code of the broker's DISCONNECT.
  const std::string reason = code < 128 ? mosquitto_strerror(code) : mosquitto_reason_string(code);
  if (!connected_) {
    // A connection that never came up (TLS refused, the broker gone again): said once until one does.
    if (!toldAway_)
      log_("MQTT: cannot reach the broker " + options_.host + ":" + std::to_string(options_.port) + " (" + reason +
           "); trying again");
    toldAway_ = true;
    return;
  }
  connected_ = false;
  log_("MQTT: lost the broker (" + reason + "); the lines and the API go on, and the connection is tried again");
}

// A device's availability depends on its line being open, so opening or closing a line republishes
// it for each device of that line.
void MqttBridge::lineChanged(size_t index) {
  if (index >= lines_.size()) return;
  for (const auto& [id, device] : lines_[index]->access.state->devices()) publishAvailability(*lines_[index], id);
}

std::string MqttBridge::deviceTopic(const Line& line, int id) const {
  return deviceTopic(line.level, id);
}

std::string MqttBridge::deviceTopic(const std::string& level, int id) const {
  return base_ + "/" + level + "/" + std::to_string(id);
}

void MqttBridge::publish(const std::string& topic, const std::string& payload, bool retain) {
  // Dropped silently while away; nothing is queued.
  if (!connected_) return;  // all of it is published again on the next connection
  mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), kQos,
                       retain, nullptr);
}

void MqttBridge::publishDevice(const Line& line, int id) {
  // A cleared device stays silent until an Online change takes it out of cleared_.
  if (cleared_.count({line.level, id})) return;  // until it is back
  publishDiscovery(line, id);
  publishAvailability(line, id);
  publishState(line, id);
  publishStatus(line, id);
}

void MqttBridge::publishDiscovery(const Line& line, int id) {
  if (!connected_ || cleared_.count({line.level, id})) return;
  DiscoveredDevice device{base_, options_.name, line.access.info().name, deviceTopic(line, id), id, std::nullopt};
  // The preset select's options are given only once the preset names have been read.
  if (const KnownDevice* known = line.access.state->device(id); known != nullptr && known->names) {
    device.presets.emplace();
    for (const PresetEntry& p : presetEntries(*known->names)) device.presets->push_back(printableName(p.name));
  }
  for (const DiscoveryConfig& c : deviceDiscovery(device)) publish(c.topic, jsonText(c.config), true);
}

void MqttBridge::publishState(const Line& line, int id) {
  const auto params = line.access.state->params(id);
  if (!params) return;
  // The volume is remembered even while disconnected or cleared, so a later unmute can restore it.
  if (const auto volume = getParam(*params, "main.volume"); volume && std::holds_alternative<double>(*volume))
    volume_[{&line, id}] = std::get<double>(*volume);
  if (!connected_ || cleared_.count({line.level, id})) return;
  publish(deviceTopic(line, id) + "/state", jsonText(paramValuesJson(*params)), true);
  // Marks that this device's state has been published on the current connection.
  stated_.insert({&line, id});
}

void MqttBridge::publishStatus(const Line& line, int id) {
  const DeviceState& state = *line.access.state;
  if (cleared_.count({line.level, id})) return;
  if (const KnownDevice* device = state.device(id))
    publish(deviceTopic(line, id) + "/status", jsonText(statusJson(*device, state.statusReport(id))), true);
}

void MqttBridge::publishAvailability(const Line& line, int id) {
  const KnownDevice* device = line.access.state->device(id);
  const bool online = line.access.info().open && device != nullptr && device->online;
  if (online) {
    away_.erase({line.level, id});
  } else {
    // try_emplace keeps the first time the device was seen away: offline at t = 0 and again at t =
    // 10 still counts from 0, and an online report erases the entry.
    away_.try_emplace({line.level, id}, std::chrono::steady_clock::now());
    // A cleared device's availability is not published again, so its emptied topic stays empty.
    if (cleared_.count({line.level, id})) return;
  }
  publish(deviceTopic(line, id) + "/availability", online ? kOnline : kOffline, true);
}

void MqttBridge::changed(Line& line, const DeviceChange& change) {
  switch (change.kind) {
    case DeviceChange::Online:
      // Back online: no longer cleared, everything published afresh, then its preset names read if
      // they are not yet known.
      cleared_.erase({line.level, change.id});
      publishDevice(line, change.id);
      return readNames(line, change.id);
    case DeviceChange::GroupStale:
      return;
    case DeviceChange::Absent:
      return publishAvailability(line, change.id);
    case DeviceChange::Status:
      // A device's values are known once its settings are too, which a status change brings.
      if (!stated_.count({&line, change.id})) publishState(line, change.id);
      return publishStatus(line, change.id);
    case DeviceChange::Values:
      return publishState(line, change.id);
    case DeviceChange::Names:
      return publishDiscovery(line, change.id);  // the preset select's options
  }
}

void MqttBridge::readNames(Line& line, int id) {
  const KnownDevice* device = line.access.state->device(id);
  // Runs only when name reading is on, the device is known, its names are not yet known and the
  // line is open.
  if (!options_.readNames || device == nullptr || device->names || !line.access.info().open) return;
  const auto key = std::make_pair(static_cast<const Line*>(&line), id);
  // reading_ holds one read per device at a time; it is left on the loop once the worker is done.
  if (!reading_.insert(key).second) return;
  // What it reads comes back as a change of the device's names, and so to the discovery configs.
  line.access.worker->run([id](DeviceClient& c) {
    std::vector<PresetEntry> presets;
    return listPresets(c, id, presets);
  }, [this, key](ApiWorker::Done) { toLoop_([this, key] { reading_.erase(key); }); });
}

void MqttBridge::heardDevice(const std::string& level, int id) {
  for (const auto& line : lines_)
    if (line->level == level && line->access.state->device(id) != nullptr) return;  // one of ours
  // A retained availability of a device that none of the lines knows starts its clock, so retained
  // messages left by devices no longer present are cleared after the forget time as well.
  if (!cleared_.count({level, id})) away_.try_emplace({level, id}, std::chrono::steady_clock::now());
}

void MqttBridge::sweep() {
  if (!connected_) return;  // cleared once connected, when their time has come
  const auto now = std::chrono::steady_clock::now();
  // Entries away at least the forget time are cleared and moved into cleared_; the others are
  // kept.
  for (auto it = away_.begin(); it != away_.end();) {
    if (now - it->second < options_.forget) {
      ++it;
      continue;
    }
    clearDevice(it->first.first, it->first.second);
    cleared_.insert(it->first);
    it = away_.erase(it);
  }
}

// An empty retained publish deletes the retained message the broker holds on that topic.
void MqttBridge::clearDevice(const std::string& level, int id) {
  log_("MQTT: " + level + " ID " + std::to_string(id) + " away for " + std::to_string(options_.forget.count()) +
       " s; its retained messages are cleared");
  // The configs first, so Home Assistant removes the entities before their topics empty.
  for (const DiscoveryConfig& c : deviceDiscovery({base_, options_.name, level, deviceTopic(level, id), id, std::nullopt}))
    publish(c.topic, "", true);
  for (const char* topic : {"/state", "/status", "/availability"}) publish(deviceTopic(level, id) + topic, "", true);
}

void MqttBridge::message(const std::string& topic, const std::string& payload, const ReplyTo& replyTo) {
  if (topic == kDiscoveryStatusTopic) {
    // Only Home Assistant's "online" leads to republishing; any other status is ignored.
    if (payload != kOnline) return;
    // Home Assistant (re)started: it reads the configs again.
    const DiscoveryConfig daemon = daemonDiscovery(base_, options_.name);
    publish(daemon.topic, jsonText(daemon.config), true);
    for (const auto& line : lines_)
      for (const auto& [id, device] : line->access.state->devices()) publishDiscovery(*line, id);
    return;
  }
  // PREFIX/NAME/LINE/ID/VERB, VERB set, preset/recall or preset/store; or a device's availability.
  if (topic.rfind(base_ + "/", 0) != 0) return;
  const std::string rest = topic.substr(base_.size() + 1);
  // For the rest "line1/7/preset/store": a = 5 and b = 7, giving level "line1", ID "7" and verb
  // "preset/store".
  const size_t a = rest.find('/'), b = rest.find('/', a + 1);
  if (a == std::string::npos || b == std::string::npos) return;
  const std::string level = rest.substr(0, a), idText = rest.substr(a + 1, b - a - 1), verb = rest.substr(b + 1);
  if (verb == "availability") {
    // An empty payload is skipped: it is what clearDevice itself publishes, and it comes back
    // through the subscription.
    if (const auto id = numberIn(idText, 1, 255); id && !payload.empty()) heardDevice(level, *id);
    return;
  }
  const std::string resultTopic = base_ + "/" + level + "/" + idText + "/result";
  // "id" may be any JSON value; its dump() text is the key in ids_, and erasing it keeps it out of
  // the values or preset fields.
  json doc = json::parse(payload, nullptr, false);
  json key = nullptr;
  if (!doc.is_discarded() && doc.is_object() && doc.contains("id")) {
    key = doc["id"];
    doc.erase("id");
  }
  const auto fail = [&](json result) {
    result["id"] = key;
    result["ok"] = false;
    finish(key, result, resultTopic, replyTo);
  };
  // A repeat of a command taken before is answered with its result, or when that is known.
  if (!key.is_null()) {
    const auto now = std::chrono::steady_clock::now();
    // Finished entries older than kIdMemory are dropped first; unfinished ones stay until finish()
    // answers them.
    for (auto it = ids_.begin(); it != ids_.end();)
      it = it->second.done && now - it->second.taken > kIdMemory ? ids_.erase(it) : std::next(it);
    if (const auto seen = ids_.find(key.dump()); seen != ids_.end()) {
      if (seen->second.done) return answer(seen->second.result, resultTopic, replyTo);
      // Answered by finish() together with the first one.
      seen->second.waiting.emplace_back(resultTopic, replyTo);
      return;
    }
  }
  if (doc.is_discarded() || !doc.is_object()) return fail(failed("the message must be a JSON object"));
  Line* line = nullptr;
  // Should two lines share a level, the last one wins.
  for (auto& l : lines_)
    if (l->level == level) line = l.get();
  if (line == nullptr) return fail(failed("no line " + level + " on " + options_.name));
  const auto id = numberIn(idText, 1, 255);
  if (!id) return fail(failed("no device " + idText + ": IDs are 1..255"));

  // The command read whole before anything is sent, as the API reads a request.
  ApiWorker::Job job;
  auto warnings = std::make_shared<std::vector<std::string>>();
  if (verb == "set") {
    // Unmuting the master volume without a volume goes back to the one it had before (Home Assistant's
    // mute switch sends only the flag).
    if (doc.contains(kVolumeMuteKey) && doc[kVolumeMuteKey] == false && !doc.contains("main.volume")) {
      if (const auto v = volume_.find({line, *id}); v != volume_.end()) doc["main.volume"] = v->second;
    }
    ApiValues values;
    if (auto refused = readValuesObject(doc, false, values)) return fail(errorFields(*refused));
    job = [id = *id, values = std::move(values), warnings](DeviceClient& c) {
      Outcome o = setParams(c, id, values);
      *warnings = o.warnings;
      return o;
    };
  } else {
    const bool store = verb == "preset/store";
    if (auto refused = presetError(doc, store)) return fail(*refused);
    const int n = doc["preset"].get<int>();
    if (store)
      job = [id = *id, n, name = doc["name"].get<std::string>()](DeviceClient& c) { return storePreset(c, id, n, name); };
    else
      job = [id = *id, n](DeviceClient& c) { return recallPreset(c, id, n); };
  }
  const ApiLine info = line->access.info();
  // Checked after the command has been read, so a malformed command is refused even on a closed
  // line.
  if (!info.open) return fail(failed("line " + info.name + " is not open"));
  // Recorded before the job runs, so a repeat arriving during the run waits for this result
  // instead of running again.
  if (!key.is_null()) ids_[key.dump()].taken = std::chrono::steady_clock::now();
  line->access.worker->run(std::move(job), [this, line, id = *id, key, resultTopic, replyTo,
                                            warnings](ApiWorker::Done done) {
    // The result is made on the loop, from the state the replies have just brought up to date.
    toLoop_([this, line, id, key, resultTopic, replyTo, warnings, done = std::move(done)] {
      // The result is built on the loop once the worker is done, from the state as it is then.
      json result{{"id", key}, {"ok", done.outcome.ok()}};
      if (done.outcome.ok()) {
        const auto params = line->access.state->params(id);
        result["values"] = params ? paramValuesJson(*params) : json(nullptr);
        if (!warnings->empty()) result["warnings"] = *warnings;
      } else {
        result["error"] = done.outcome.message;
      }
      finish(key, result, resultTopic, replyTo);
    });
  });
}

void MqttBridge::answer(const json& result, const std::string& resultTopic, const ReplyTo& replyTo) {
  const std::string text = jsonText(result);
  // Every result goes to the result topic, not retained; an MQTT v5 request with a response topic
  // also gets it there.
  publish(resultTopic, text, false);
  if (replyTo.topic.empty() || !connected_) return;
  mosquitto_property* props = nullptr;
  if (!replyTo.correlation.empty())
    mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, replyTo.correlation.data(),
                                  static_cast<uint16_t>(replyTo.correlation.size()));
  mosquitto_publish_v5(client_, nullptr, replyTo.topic.c_str(), static_cast<int>(text.size()), text.data(), kQos,
                       false, props);
  mosquitto_property_free_all(&props);
}

void MqttBridge::finish(const json& key, const json& result, const std::string& resultTopic, const ReplyTo& replyTo) {
  answer(result, resultTopic, replyTo);
  if (key.is_null()) return;
  Remembered& kept = ids_[key.dump()];
  // A command refused before it ran never had `taken` set, so its time starts here.
  if (kept.taken == std::chrono::steady_clock::time_point{}) kept.taken = std::chrono::steady_clock::now();
  kept.done = true;
  kept.result = result;
  // Repeats that came while the command ran are all answered with the same result.
  for (const auto& [topic, to] : kept.waiting) answer(result, topic, to);
  kept.waiting.clear();
}

}  // namespace audiodsp
