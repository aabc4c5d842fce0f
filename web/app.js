// The live page of audiodspd: every line and device as the events WebSocket reports them, and a
// device's outputs, master volume and presets, changed through the HTTP API. Every element that shows
// a value carries data-line, data-id and data-key (the API's key) and data-value (the API's value as
// text), so scripts can find and read it.
"use strict";

const API = "/api/v1";
const TOKEN_KEY = "audiodspd.token";
const RETRY_SECONDS = [0.5, 1, 2, 4, 8, 15];
const OUTPUTS = [
  { name: "high", caption: "High", max: 5 },
  { name: "mid", caption: "Mid", max: 5 },
  { name: "low", caption: "Low", max: 0 },
  { name: "main", caption: "Main" },  // polarity only; its level is the master volume
];
const PRESET_PREFIXES = ["Usr0:", "Usr1:", "Usr2:", "Usr3:", "Pre4:", "Pre5:", "Pre6:", "Pre7:"];
const STATUS_FIELDS = ["online", "temperature", "temperature_c", "threshold_c", "attenuation_db", "last_preset",
  "last_seen"];

const page = {
  token: sessionStorage.getItem(TOKEN_KEY) || "",
  lines: new Map(),    // name -> {name, path, open, element}
  devices: new Map(),  // deviceKey -> {line, id, status fields, values, presets, element, open}
  opened: new Set(),   // deviceKeys shown open, kept over reconnects
  socket: null,
  retries: 0,
  retryTimer: 0,
};

const $ = (selector, root = document) => root.querySelector(selector);
const deviceKey = (line, id) => line + "\n" + id;
const devicePath = (line, id) => "/devices/" + encodeURIComponent(line) + "/" + encodeURIComponent(id);

// ---- the API

class ApiError extends Error {
  constructor(status, text) {
    super(text);
    this.status = status;
  }
}

// The text of an error answer: the API's own text, with the allowed range when it gives one.
function errorText(status, body, raw) {
  let text = body && typeof body.error === "string" ? body.error : (raw || "").trim() || "no answer";
  if (body && body.key && !text.includes(body.key)) text = body.key + ": " + text;
  // A range the text does not name already.
  if (body && body.min !== undefined && body.max !== undefined &&
      !(text.includes(String(body.min)) && text.includes(String(body.max))))
    text += " (" + body.min + " to " + body.max + ")";
  return status ? "HTTP " + status + ": " + text : text;
}

async function api(method, path, body) {
  const headers = { Accept: "application/json" };
  if (page.token) headers.Authorization = "Bearer " + page.token;
  const init = { method, headers, cache: "no-store" };
  if (body !== undefined) {
    headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(API + path, init);
  } catch (e) {
    throw new ApiError(0, "the daemon cannot be reached");
  }
  const raw = await response.text();
  let data = null;
  try {
    data = raw ? JSON.parse(raw) : null;
  } catch (e) {
    data = null;
  }
  if (response.status === 401 || response.status === 403) askToken(errorText(0, data, raw), response.status);
  if (!response.ok) throw new ApiError(response.status, errorText(response.status, data, raw));
  return data;
}

// ---- the token

function askToken(why, status) {
  closeSocket();
  setLink("locked", "Token needed");
  const form = $("#token-form");
  const error = $("#token-error");
  // A first visit without a token is no error; a token that was refused is.
  error.hidden = status === 401 && !page.token;
  error.textContent = why;
  form.hidden = false;
  $("#token-input").focus();
}

$("#token-form").addEventListener("submit", (event) => {
  event.preventDefault();
  page.token = $("#token-input").value.trim();
  if (!page.token) return;
  sessionStorage.setItem(TOKEN_KEY, page.token);
  $("#token-input").value = "";
  $("#token-form").hidden = true;
  connect();
});

// ---- the events

function setLink(state, text) {
  const link = $("#link");
  link.dataset.state = state;
  link.textContent = text;
}

function closeSocket() {
  clearTimeout(page.retryTimer);
  if (page.socket) {
    page.socket.onclose = null;
    page.socket.close();
    page.socket = null;
  }
}

// Asks for the lines first: that proves the token and that the daemon is there before the socket.
async function connect() {
  closeSocket();
  setLink("connecting", "Connecting…");
  try {
    await api("GET", "/lines");
  } catch (e) {
    if (e.status === 401 || e.status === 403) return;
    return retry();
  }
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(scheme + "//" + location.host + API + "/events");
  page.socket = socket;
  socket.onopen = () => {
    if (page.token) socket.send(JSON.stringify({ token: page.token }));
  };
  socket.onmessage = (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    handle(message);
  };
  socket.onclose = () => {
    page.socket = null;
    retry();
  };
}

function retry() {
  const seconds = RETRY_SECONDS[Math.min(page.retries, RETRY_SECONDS.length - 1)];
  page.retries++;
  setLink("lost", "Reconnecting in " + seconds + " s");
  clearTimeout(page.retryTimer);
  page.retryTimer = setTimeout(connect, seconds * 1000);
}

function handle(message) {
  switch (message.type) {
    case "snapshot":
      page.retries = 0;
      setLink("live", "Live");
      snapshot(message);
      break;
    case "line":
      updateLine({ name: message.line, open: message.open });
      break;
    case "device":
      updateDevice(message.line, message.id, { online: message.online });
      break;
    case "status": {
      const fields = {};
      for (const key of STATUS_FIELDS) if (key in message) fields[key] = message[key];
      updateDevice(message.line, message.id, fields);
      break;
    }
    case "values":
      updateDevice(message.line, message.id, {}, message.values);
      break;
    case "presets":
      showPresets(updateDevice(message.line, message.id, {}), message.presets);
      break;
  }
}

function snapshot(message) {
  page.lines.clear();
  page.devices.clear();
  $("#lines").replaceChildren();
  for (const line of message.lines || []) updateLine(line);
  for (const device of message.devices || []) {
    const fields = {};
    for (const key of STATUS_FIELDS) if (key in device) fields[key] = device[key];
    updateDevice(device.line, device.id, fields, device.values || null);
  }
  showEmpty();
}

function showEmpty() {
  $("#empty").hidden = page.lines.size > 0;
}

// ---- lines

function updateLine(data) {
  let line = page.lines.get(data.name);
  if (!line) {
    const element = $("#line-template").content.firstElementChild.cloneNode(true);
    element.dataset.line = data.name;
    for (const shown of element.querySelectorAll("[data-key]")) shown.dataset.line = data.name;
    setShown($(".line-name", element), data.name, data.name);
    line = { name: data.name, path: data.path, open: data.open, element };
    page.lines.set(data.name, line);
    $("#lines").append(element);
    showEmpty();
  }
  if (data.path !== undefined) line.path = data.path;
  if (data.open !== undefined) line.open = data.open;
  setShown($(".line-path", line.element), line.path, line.path && line.path !== line.name ? line.path : "");
  const open = $("[data-key=open]", line.element);
  setShown(open, line.open, line.open === false ? "Closed" : line.open ? "Open" : "—");
  open.dataset.state = line.open ? "good" : "bad";
  line.element.classList.toggle("closed", line.open === false);
  return line;
}

// ---- devices

function updateDevice(lineName, id, fields, values) {
  const key = deviceKey(lineName, id);
  let device = page.devices.get(key);
  if (!device) {
    const line = page.lines.get(lineName) || updateLine({ name: lineName });
    device = { line: lineName, id, values: null, presets: null, open: false };
    device.element = buildDevice(device);
    const list = $(".devices", line.element);
    const after = [...list.querySelectorAll(".device")].find((e) => Number(e.dataset.id) > Number(id));
    list.insertBefore(device.element, after || null);
    line.element.classList.add("has-devices");
    page.devices.set(key, device);
    if (page.opened.has(key)) toggleDevice(device, true);
  }
  Object.assign(device, fields);
  if (values) device.values = Object.assign(device.values || {}, values);
  showStatus(device);
  if (values) showValues(device, Object.keys(values));
  return device;
}

function buildDevice(device) {
  const element = $("#device-template").content.firstElementChild.cloneNode(true);
  element.dataset.line = device.line;
  element.dataset.id = device.id;
  setShown($(".device-id", element), device.id, "ID " + device.id);
  const outputs = $(".outputs", element);
  for (const output of OUTPUTS) outputs.append(buildOutput(device, output));
  wireVolume(device, element);
  wirePresets(device, element);
  for (const shown of element.querySelectorAll("[data-key]")) {
    shown.dataset.line = device.line;
    shown.dataset.id = device.id;
  }
  const row = $(".device-row", element);
  row.addEventListener("click", () => toggleDevice(device, !device.open));
  return element;
}

function buildOutput(device, output) {
  const element = $("#output-template").content.firstElementChild.cloneNode(true);
  element.dataset.output = output.name;
  $(".output-name", element).textContent = output.caption;
  const polarity = $(".polarity", element);
  polarity.dataset.key = output.name + ".polarity";
  polarity.setAttribute("aria-label", output.caption + " polarity");
  polarity.addEventListener("click", () =>
    change(device, { [polarity.dataset.key]: device.values && device.values[polarity.dataset.key] === "-" ? "+" : "-" }));
  if (output.max === undefined) {
    $(".gain", element).replaceChildren();
    $(".mute-cell", element).replaceChildren();
    element.classList.add("no-gain");
    return element;
  }
  const gainKey = output.name + ".gain";
  const slider = $(".slider", element);
  const number = $(".number", element);
  for (const input of [slider, number]) input.max = output.max;
  number.dataset.key = gainKey;
  slider.setAttribute("aria-label", output.caption + " gain");
  number.setAttribute("aria-label", output.caption + " gain in dB");
  slider.addEventListener("input", () => { number.value = Number(slider.value).toFixed(1); });
  slider.addEventListener("change", () => change(device, { [gainKey]: Number(slider.value) }));
  number.addEventListener("change", () => {
    if (number.value === "") return showValues(device, [gainKey], true);
    change(device, { [gainKey]: Number(number.value) });
  });
  const mute = $(".mute", element);
  mute.dataset.key = output.name + ".mute";
  mute.setAttribute("aria-label", output.caption + " mute");
  mute.addEventListener("click", () => change(device, { [mute.dataset.key]: !(device.values && device.values[mute.dataset.key]) }));
  return element;
}

function wireVolume(device, element) {
  const box = $(".volume", element);
  const slider = $(".slider", box);
  const number = $(".number", box);
  slider.addEventListener("input", () => { number.value = Number(slider.value).toFixed(1); });
  slider.addEventListener("change", () => change(device, { "main.volume": Number(slider.value) }));
  number.addEventListener("change", () => {
    if (number.value === "") return showValues(device, ["main.volume"], true);
    change(device, { "main.volume": Number(number.value) });
  });
  // Out of its Mute position the volume goes where the slider stands (the quietest when never known).
  $(".mute", box).addEventListener("click", () =>
    change(device, device.values && device.values["main.volume.mute"]
      ? { "main.volume.mute": false, "main.volume": Number(slider.value) }
      : { "main.volume.mute": true }));
}

// A value shown as text, with the API's value beside it.
function setShown(element, value, text) {
  element.dataset.value = value === null || value === undefined ? "null" : String(value);
  element.textContent = text;
}

function showStatus(device) {
  const e = device.element;
  const online = $(".device-row [data-key=online]", e);
  setShown(online, device.online, device.online ? "Online" : device.online === false ? "Offline" : "—");
  online.dataset.state = device.online ? "good" : "bad";
  e.classList.toggle("offline", device.online === false);
  setShown($("[data-key=temperature]", e), device.temperature, device.temperature ?? "—");
  setShown($("[data-key=attenuation_db]", e), device.attenuation_db,
    device.attenuation_db === null || device.attenuation_db === undefined ? "—" : device.attenuation_db + " dB");
  setShown($("[data-key=last_preset]", e), device.last_preset, presetText(device, device.last_preset));
  setShown($("[data-key=threshold_c]", e), device.threshold_c,
    device.threshold_c === null || device.threshold_c === undefined ? "—" : device.threshold_c + " °C");
  const seen = device.last_seen ? new Date(device.last_seen) : null;
  setShown($("[data-key=last_seen]", e), device.last_seen,
    seen && !isNaN(seen) ? seen.toLocaleTimeString() : "never");
  for (const li of e.querySelectorAll(".preset-list li"))
    li.classList.toggle("current", Number(li.dataset.slot) === device.last_preset);
}

function presetText(device, slot) {
  if (!slot) return "—";
  const prefix = PRESET_PREFIXES[slot - 1] || String(slot);
  const known = device.presets && device.presets.find((p) => p.slot === slot);
  return known && known.name ? prefix + " " + known.name : prefix;
}

const formatDb = (v) => (typeof v === "number" ? v.toFixed(1) : "");

// The controls of the keys given (all when none), from the device's values; a field being typed in
// keeps its text unless forced (the answer to what was typed there).
function showValues(device, keys, force) {
  const values = device.values || {};
  const e = device.element;
  const body = $(".device-body", e);
  body.classList.toggle("unread", !device.values);
  for (const element of e.querySelectorAll(".device-body [data-key]")) {
    const key = element.dataset.key;
    if ((keys && !keys.includes(key)) || !(key in values)) continue;
    const value = values[key];
    element.dataset.value = value === null || value === undefined ? "null" : String(value);
    if (element.classList.contains("number")) {
      const slider = $(".slider", element.closest(".gain, .volume-controls"));
      if (force || document.activeElement !== element) element.value = formatDb(value);
      if (document.activeElement !== slider && typeof value === "number") slider.value = value;
      if (key === "main.volume") element.placeholder = value === null ? "Mute" : "";
    } else if (element.classList.contains("mute")) {
      element.setAttribute("aria-pressed", value ? "true" : "false");
    } else if (element.classList.contains("polarity")) {
      element.textContent = value === "-" ? "−" : value === "+" ? "+" : "?";
      element.setAttribute("aria-pressed", value === "-" ? "true" : "false");
      element.title = value === "-" ? "Inverted" : "Normal";
    }
  }
  const muted = values["main.volume.mute"] || values["main.volume"] === null;
  $(".volume", e).classList.toggle("muted", !!muted);
}

async function toggleDevice(device, open) {
  device.open = open;
  const key = deviceKey(device.line, device.id);
  if (open) page.opened.add(key);
  else page.opened.delete(key);
  $(".device-row", device.element).setAttribute("aria-expanded", String(open));
  $(".device-body", device.element).hidden = !open;
  device.element.classList.toggle("open", open);
  if (!open) return;
  showValues(device);
  const reads = [run(device, () => api("GET", devicePath(device.line, device.id) + (device.values ? "" : "?refresh=1")))
    .then((answer) => answer && applyAnswer(device, answer))];
  reads.push(run(device, () => api("GET", devicePath(device.line, device.id) + "/presets"))
    .then((list) => list && showPresets(device, list)));
  await Promise.all(reads);
}

// Runs a request for a device: the device shows it is busy, and an error shows its text there.
async function run(device, request) {
  const body = $(".device-body", device.element);
  body.classList.add("busy");
  device.pending = (device.pending || 0) + 1;
  try {
    const answer = await request();
    return answer;
  } catch (e) {
    message(device, e.message, "error");
    return null;
  } finally {
    if (--device.pending === 0) body.classList.remove("busy");
  }
}

function message(device, text, kind) {
  const box = $(".message", device.element);
  box.hidden = !text;
  box.textContent = text || "";
  box.dataset.kind = kind || "";
}

function applyAnswer(device, answer) {
  if (answer.values) updateDevice(device.line, device.id, {}, answer.values);
}

async function change(device, body) {
  message(device, "");
  const answer = await run(device, () => api("PATCH", devicePath(device.line, device.id), body));
  if (answer) applyAnswer(device, answer);
  // What the device holds now, or still holds after an error, in the fields that were changed.
  showValues(device, Object.keys(body), true);
  if (answer && Array.isArray(answer.warnings) && answer.warnings.length)
    message(device, answer.warnings.join("; "), "warning");
}

// ---- presets

function wirePresets(device, element) {
  const form = $(".store", element);
  const slot = form.elements.slot;
  PRESET_PREFIXES.forEach((prefix, i) => slot.append(new Option(prefix, String(i + 1))));
  slot.addEventListener("change", () => {
    const known = device.presets && device.presets.find((p) => p.slot === Number(slot.value));
    form.elements.name.value = known ? known.name : "";
  });
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const name = form.elements.name.value.trim();
    message(device, "");
    const list = await presetExchange(device, () =>
      api("PUT", devicePath(device.line, device.id) + "/presets/" + slot.value, { name }));
    if (list) {
      showPresets(device, list);
      message(device, "Stored as " + PRESET_PREFIXES[Number(slot.value) - 1] + " " + name + ".", "ok");
    }
  });
}

// A store or recall: the device takes no other until it is done, so the preset buttons wait too.
async function presetExchange(device, request) {
  device.presetBusy = true;
  presetButtons(device);
  try {
    return await run(device, request);
  } finally {
    device.presetBusy = false;
    presetButtons(device);
  }
}

function presetButtons(device) {
  for (const button of device.element.querySelectorAll(".presets button")) button.disabled = !!device.presetBusy;
}

function showPresets(device, list) {
  device.presets = Array.isArray(list) ? list : [];
  const ol = $(".preset-list", device.element);
  ol.replaceChildren();
  for (const preset of device.presets) {
    const li = document.createElement("li");
    const prefix = document.createElement("span");
    prefix.className = "prefix";
    prefix.textContent = PRESET_PREFIXES[preset.slot - 1] || String(preset.slot);
    const name = document.createElement("span");
    name.className = "preset-name";
    name.dataset.line = device.line;
    name.dataset.id = device.id;
    name.dataset.key = "preset." + preset.slot;
    setShown(name, preset.name, preset.name || "(no name)");
    const recall = document.createElement("button");
    recall.type = "button";
    recall.textContent = "Recall";
    recall.addEventListener("click", () => recallPreset(device, preset.slot));
    li.append(prefix, name, recall);
    li.dataset.slot = preset.slot;
    ol.append(li);
  }
  presetButtons(device);
  const form = $(".store", device.element);
  const known = device.presets.find((p) => p.slot === Number(form.elements.slot.value));
  if (!form.elements.name.value && known) form.elements.name.value = known.name;
  showStatus(device);
}

async function recallPreset(device, slot) {
  message(device, "Recalling " + PRESET_PREFIXES[slot - 1] + "…", "ok");
  const answer = await presetExchange(device, () =>
    api("POST", devicePath(device.line, device.id) + "/presets/" + slot + "/recall"));
  if (!answer) return;
  message(device, "");
  applyAnswer(device, answer);
}

connect();
