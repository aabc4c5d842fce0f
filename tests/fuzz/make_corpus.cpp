// Writes the fuzzers' seed corpora from the program's own frame builders, the virtual
// amplifier's replies and the file writer:  fuzz_corpus <folder>  makes <folder>/<target>/.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "model/group_file_format.h"
#include "model/group_image.h"
#include "model/param_frames.h"
#include "sim/sim_device.h"

namespace audiodsp::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// One corpus file: its name within the target's folder and the bytes it holds.
struct Seed {
  std::string name;
  Bytes bytes;
};

// Creates the folder and any parents, then writes each seed as a binary file, replacing a file of
// the same name.
void writeSeeds(const fs::path& folder, const std::vector<Seed>& seeds) {
  fs::create_directories(folder);
  for (const Seed& s : seeds)
    std::ofstream(folder / s.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
}

Bytes textBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A model with every kind of field away from its default, so the seeds reach the encoders'
// branches.
ParamModel variedModel() {
  GroupImage image = neutralImage();
  // The step is (i * 37) % 11 added with uint8_t wrap-around, so i = 0 stays, i = 1 grows by 4, i
  // = 2 by 8. Bytes from kReservedTailOffset on are left as the neutral image has them, and the
  // seed model is whatever decodeImage makes of the result.
  for (size_t i = 0; i < kReservedTailOffset; ++i) image[i] = uint8_t(image[i] + i * 37 % 11);
  return decodeImage(image);
}

// The device's reply to one of the program's requests.
Bytes answer(SimDevice& device, const Bytes& request) {
  // The request is taken at time 0. A request the device does not answer gives an empty reply, so
  // a seed built on it carries no reply bytes.
  return device.take(request, 0).value_or(Bytes{});
}

// Every delivery gets the same pause. appendDelivery cuts bytes past kMaxDelivery and rounds the
// pause down to 10 ms steps, capped at 63 steps, so 100 ms becomes 10 steps.
Bytes stream(uint8_t config, const std::vector<std::pair<Bytes, uint8_t>>& deliveries, uint32_t pauseMs) {
  Bytes out{config};
  for (const auto& [bytes, control] : deliveries) appendDelivery(out, bytes, pauseMs, control);
  return out;
}

Bytes piece(const Bytes& b, size_t from, size_t count) {
  // `from` must lie within b. The count is clipped at the end, so piece(group, 152, 400) takes
  // bytes 152 up to 551, or up to the last byte if the reply is shorter.
  return Bytes(b.begin() + from, b.begin() + std::min(b.size(), from + count));
}

std::vector<Seed> dispatcherSeeds() {
  SimDevice device(1);
  // The name is set before any reply is taken, so the names reply carries it.
  device.presetNames[1] = {'L', 'i', 'v', 'e'};
  const Bytes poll = answer(device, pollFrame(0)), system = answer(device, systemReadFrame(0));
  const Bytes group = answer(device, groupReadFrame(0, 0)), stored = answer(device, blockReadFrame(0, 4));
  const Bytes names = answer(device, namesRequestFrame(0));
  const Bytes recalled = answer(device, groupReadFrame(0, 2));
  const Bytes store = answer(device, storeFrame(0, 2, "Live"));
  SystemBlock newId;
  // The acknowledgement of a system write built from a default SystemBlock is the reply the
  // ID-change seed delivers.
  const Bytes idAck = answer(device, buildFrame(0, kTypeWrite, 0, kCmdSystem, 0, newId.bytes(7)));
  // Two replies back to back in one delivery, so one dispatcher pass meets both.
  Bytes pollAndSystem = poll;
  pollAndSystem.insert(pollAndSystem.end(), system.begin(), system.end());
  // Three bytes ahead of the poll reply that a pass has to get past before the reply.
  Bytes noisyPoll{0x00, 0x13, 0xA5};
  noisyPoll.insert(noisyPoll.end(), poll.begin(), poll.end());
  // Flags bits: 0 search, 1 ID change, 2 preset save, 3 bank save, 4 initial data, 5 single save,
  // 6 preset load; bit 7 the device is silent.
  return {
      {"poll", stream(0, {{poll, 0}}, 100)},
      {"search_hit", stream(0, {{poll, 0x01}}, 100)},
      {"system_then_poll", stream(0, {{pollAndSystem, 0}}, 100)},
      {"noise_then_poll", stream(0, {{noisyPoll, 0}}, 100)},
      {"id_change_ack", stream(0, {{idAck, 0x02}}, 100)},
      {"preset_save_ack", stream(0, {{store, 0x04}}, 100)},
      {"bank_save", stream(0, {{stored, 0x08}, {stored, 0x08}}, 100)},
      {"initial_data", stream(0, {{group, 0x10}}, 100)},
      {"single_save", stream(0, {{group, 0x20}}, 100)},
      {"preset_load", stream(0, {{recalled, 0x40}}, 100)},
      {"handshake", stream(0, {{group, 0}, {names, 0}, {system, 0}}, 300)},
      {"group_in_pieces",
       stream(0, {{piece(group, 0, 2), 0}, {piece(group, 2, 150), 0}, {piece(group, 152, 400), 0}}, 20)},
      {"names_in_pieces", stream(0, {{piece(names, 0, 9), 0}, {piece(names, 9, 500), 0}}, 50)},
      {"silent_device", stream(0, {{poll, 0x80}, {{}, 0x80}, {{}, 0x80}, {{}, 0x80}}, 630)},
      {"split_replies", stream(0x01, {{{}, 0}, {{}, 0}, {{}, 0}}, 600)},
      {"lost_replies", stream(0x02, {{{}, 0}, {{}, 0}, {{}, 0}}, 600)},
  };
}

std::string groupText(const GroupImage& image, uint8_t command = kCmdCurrentGroup) {
  // The same hex reply text the group image fuzzer builds, with the command left open so stored
  // groups can be seeded too.
  return toHex(buildFrame(0x00, kTypeData, 0, command, 0, image));
}

std::string lowerCase(std::string text) {
  // The cast keeps a negative char out of std::tolower, where it would be undefined.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<Seed> groupImageSeeds() {
  SimGroup sim = neutralGroup();
  GroupImage ramp{};
  // Byte i is i * 7 modulo 256, so every field gets a value unlike its neighbours'.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i * 7);
  const std::string varied = groupText(encodeImage(variedModel()));
  return {
      {"neutral", textBytes(groupText(neutralImage()))},
      {"device_factory", textBytes(groupText(sim))},
      {"default_model", textBytes(groupText(encodeImage(ParamModel{})))},
      {"varied_model", textBytes(varied)},
      {"ramp_stored_group", textBytes(groupText(ramp, kCmdStoredGroup))},
      {"lower_case", textBytes(lowerCase(varied))},
      {"short", textBytes(varied.substr(0, 2 * (kDataOffset + kDecodedImageBytes)))},
  };
}

// The file the program saves for these lines, read back as bytes.
Bytes savedFile(const fs::path& scratch, const std::vector<std::string>& lines) {
  // Every call writes the same scratch file, so its bytes are read back at once, before the next
  // call overwrites them. A failed write ends the program with status 1.
  const fs::path file = scratch / kGroupFileName;
  if (const std::string error = writeFileLines(file.string(), lines); !error.empty()) {
    std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), error.c_str());
    std::exit(1);
  }
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes replaced(Bytes b, const std::string& from, const std::string& to) {
  std::string s(b.begin(), b.end());
  // The search resumes after the inserted text, so a `to` holding `from` is not replaced again.
  // For example, "\r\n" becomes "\n" once per line.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return textBytes(s);
}

std::vector<Seed> groupFileSeeds(const fs::path& scratch) {
  const std::string group = groupText(encodeImage(variedModel()));
  std::vector<std::string> bank;
  SimDevice device(1);
  for (uint8_t g = 1; g <= kBankGroups; ++g) {
    // Each stored group's first byte is set to its own number, so the kBankGroups lines of the
    // bank differ.
    device.storedGroups[g - 1][0] = g;
    bank.push_back(toHex(answer(device, blockReadFrame(0, g))));
  }
  const Bytes groupFile = savedFile(scratch, {group});
  Bytes unterminated = groupFile;
  // Drops the file's last two bytes, so the file no longer ends the way the writer ends it.
  unterminated.resize(unterminated.size() - 2);
  return {
      {"group_file", groupFile},
      {"group_file_lf", replaced(groupFile, "\r\n", "\n")},
      {"group_file_unterminated", unterminated},
      {"group_file_two_lines", savedFile(scratch, {group.substr(0, 300), group.substr(300)})},
      {"group_file_lower_case", savedFile(scratch, {lowerCase(group)})},
      {"bank_file", savedFile(scratch, bank)},
      {"bank_file_cr", replaced(savedFile(scratch, bank), "\r\n", "\r")},
      {"empty", {}},
  };
}

std::vector<Seed> virtualLineSeeds() {
  const ParamModel model = variedModel();
  std::vector<std::pair<Bytes, uint8_t>> params;
  // One write frame per image block, each encoding the varied model. They are sent back to back
  // with no pause.
  for (const ImageBlock& block : imageBlocks())
    params.push_back(
        {buildFrame(0, kTypeWrite, 0, block.address.command, block.address.sub, encodeBlock(model, block)),
         0});
  // An image write comes as a header and a body. Each is delivered on its own, followed by a read
  // that gives the result a reply.
  const ImageWrite image = groupWrite(0, encodeImage(model));
  const ImageWrite stored = blockWrite(0xFF, 3, encodeImage(model));
  SystemBlock newId;
  newId.threshold = 12;
  // A poll followed by four bytes that belong to no frame, then a second poll, so the line must
  // skip the bytes between them.
  Bytes pollThenNoise = pollFrame(1);
  pollThenNoise.insert(pollThenNoise.end(), {0x00, 0xA5, 0xA5, 0x13});
  Bytes cut = groupReadFrame(0, 0);
  // The request is cut to 7 bytes so the line holds an unfinished frame. The 630 ms pause that
  // follows is the longest the layout can hold.
  cut.resize(7);
  // Configuration bits: 0 take bad check bytes, 1 split replies, 2..3 devices.
  return {
      {"poll", stream(0, {{pollFrame(0), 0}}, 10)},
      {"poll_four_devices",
       stream(0x0C, {{pollFrame(0), 0}, {pollFrame(1), 0}, {pollFrame(2), 0}, {pollFrame(0xFE), 0}}, 10)},
      {"system_read", stream(0, {{systemReadFrame(0), 0}}, 10)},
      {"names", stream(0x02, {{namesRequestFrame(0), 0}}, 10)},
      {"group_read", stream(0, {{groupReadFrame(0, 0), 0}}, 10)},
      {"preset_recall", stream(0, {{groupReadFrame(0, 5), 0}}, 10)},
      {"stored_group", stream(0, {{blockReadFrame(0, 20), 0}}, 10)},
      {"store_name", stream(0, {{storeFrame(0, 3, "Stage"), 0}, {groupReadFrame(0, 3), 0}}, 10)},
      {"id_change",
       stream(0x04, {{buildFrame(0, kTypeWrite, 0, kCmdSystem, 0, newId.bytes(2)), 0}, {pollFrame(1), 0}},
              10)},
      {"parameter_writes", stream(0, params, 0)},
      {"image_write", stream(0, {{image.header, 0}, {image.body, 0}, {groupReadFrame(0, 0), 0}}, 30)},
      {"broadcast_bank_write",
       stream(0x0C, {{stored.header, 0}, {stored.body, 0}, {blockReadFrame(1, 3), 0}}, 30)},
      {"noise_between", stream(0, {{pollThenNoise, 0}, {pollFrame(0), 0}}, 10)},
      {"silent_device", stream(0x04, {{pollFrame(0), 0x01}, {pollFrame(1), 0x01}}, 10)},
      {"abandoned_frame", stream(0, {{cut, 0}, {pollFrame(0), 0}}, 630)},
  };
}

}  // namespace
}  // namespace audiodsp::fuzz

int main(int argc, char** argv) {
  using namespace audiodsp::fuzz;
  // Exactly one argument, the corpus root. Anything else prints the usage and returns 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  // The process ID keeps runs at the same time from sharing a scratch folder. The folder must
  // exist before groupFileSeeds writes into it.
  const fs::path scratch = fs::temp_directory_path() / ("fuzz_corpus." + std::to_string(::getpid()));
  fs::create_directories(scratch);
  // Each target's seeds go to a folder named after that target, under the root.
  writeSeeds(root / "reply_dispatcher", dispatcherSeeds());
  writeSeeds(root / "group_image", groupImageSeeds());
  writeSeeds(root / "group_files", groupFileSeeds(scratch));
  writeSeeds(root / "virtual_line", virtualLineSeeds());
  fs::remove_all(scratch);
  return 0;
}
