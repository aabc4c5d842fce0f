/*
 * Implements three audiodspctl actions on groups: diff, setting values in a group file, and a dry
 * run of a restore. Diff resolves both sources first, reads each image, opening the line only when
 * a source is a device, and compares them field by field. setInFile edits a file source directly
 * and reports warnings and the count of values. previewRestore runs per device through
 * program.each, printing each field that would change and each planned frame with its time, and
 * writes nothing.
 */
#include "ctl_group_commands.h"

#include <cstdio>

#include "client/group_sources.h"
#include "client/param_json.h"
#include "client/restore_preview.h"
#include "model/group_diff.h"
#include "protocol/trace.h"

namespace audiodsp::ctl {
namespace {

// Used by both diff and the restore preview, so their JSON entries share one shape: key, left and
// right.
json differenceJson(const FieldDifference& d) {
  return {{"key", d.key}, {"left", paramJson(d.left)}, {"right", paramJson(d.right)}};
}

// "0.805 s": whole milliseconds, rounded up.
std::string seconds(uint64_t micros) {
  // Rounds up to whole milliseconds: 805001 µs becomes 806 ms, printed as "0.806 s"; 1 µs prints
  // "0.001 s".
  const uint64_t ms = (micros + 999) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

}  // namespace

void addDiffCommand(CLI::App& app, Program& program, int& rc) {
  // Kept by the command, which lives as long as the app.
  struct Args {
    std::string left, right;
    bool exitCode = false;
  };
  auto args = std::make_shared<Args>();
  auto* diff = app.add_subcommand(
      "diff", "compare two groups field by field: group files, FILE#N of a bank file, device:ID (read only)");
  diff->add_option("LEFT", args->left,
                   "a group file, FILE#N (stored group N 1..20 of a bank file), device:ID")
      ->required();
  diff->add_option("RIGHT", args->right, "as LEFT")->required();
  diff->add_flag("--exit-code", args->exitCode, "exit 6 when the groups differ");
  diff->callback([&program, &rc, args] {
    std::vector<GroupSource> sources;
    // Both sources are parsed before anything is read, so a bad RIGHT fails without touching the
    // line.
    for (const std::string& text : {args->left, args->right}) {
      std::string error;
      const std::optional<GroupSource> source = groupSource(text, error);
      if (!source) return void(rc = program.fail(kUsage, error));
      sources.push_back(*source);
    }
    std::vector<GroupImage> images(2);
    for (size_t i = 0; i < sources.size(); ++i) {
      const bool device = sources[i].kind == GroupSource::Kind::Device;
      // The line is opened once, by the first device source; a second one reuses it.
      if (device && !program.opened() && (rc = program.open()) != kDone) return;
      const Outcome o = readSourceImage(sources[i], device ? &program.client() : nullptr, images[i]);
      if (!o.ok()) return void(rc = program.fail(exitFor(o.failure), o.message));
    }
    const std::vector<FieldDifference> differences = diffImages(images[0], images[1]);
    if (program.options().json) {
      json list = json::array();
      for (const FieldDifference& d : differences) list.push_back(differenceJson(d));
      program.document(list);
    } else {
      for (const FieldDifference& d : differences) program.out().print(differenceText(d) + "\n");
    }
    // Groups that differ still exit kDone unless --exit-code was given.
    rc = args->exitCode && !differences.empty() ? kDiffers : kDone;
  });
}

int setInFile(Program& program, const std::string& file,
              const std::vector<std::pair<std::string, std::string>>& values, bool force) {
  std::string error;
  const std::optional<GroupSource> source = groupSource(file, error);
  if (!source) return program.fail(kUsage, "--file " + error);
  const Outcome o = setGroupFile(*source, values, force);
  // Warnings are printed before the failure check, so they show even when nothing could be set.
  for (const std::string& w : o.warnings) program.warn(w);
  if (!o.ok()) return program.fail(exitFor(o.failure), o.message);
  if (program.options().json) {
    json out{{"file", file}, {"ok", true}};
    for (const std::string& w : o.warnings) out["warnings"].push_back(w);
    program.document(out);
  } else {
    program.out().print(file + ": " + std::to_string(values.size()) + " value(s) set\n");
  }
  return kDone;
}

int previewRestore(Program& program, const Ask& ask, const std::map<int, std::vector<std::string>>& lines,
                   bool bank) {
  const bool asJson = program.options().json;
  return program.each(
      ask,
      [&](int device, ctl::json& out) {
        RestorePreview preview;
        // lines must hold an entry for every asked device, since at() throws otherwise; a group
        // restore uses only the first line.
        const std::vector<std::string>& file = lines.at(device);
        const Outcome o =
            bank ? previewBankRestore(program.client(), device, file, preview, progressBar("read"))
                 : previewGroupRestore(program.client(), device, file.front(), preview);
        if (!o.ok()) return o;
        // The "ID n: " prefix is added only when several devices were asked.
        const std::string who = ask.several ? "ID " + std::to_string(device) + ": " : std::string();
        size_t changes = 0;
        out["dry_run"] = true;
        out["changes"] = ctl::json::array();
        for (const GroupChanges& g : preview.groups) {
          changes += g.differences.size();
          for (const FieldDifference& d : g.differences) {
            ctl::json entry = differenceJson(d);
            if (bank) entry["group"] = g.slot;
            out["changes"].push_back(entry);
            if (!asJson)
              program.out().print(who + (bank ? "group " + std::to_string(g.slot) + ": " : std::string()) +
                                  differenceText(d) + "\n");
          }
        }
        out["frames"] = ctl::json::array();
        for (const PlannedFrame& f : preview.plan.frames) {
          // JSON keeps fractional milliseconds, while the text trace line gets whole milliseconds
          // from integer division.
          out["frames"].push_back({{"at_ms", f.atMicros / 1000.0}, {"bytes", toHex(f.bytes)}});
          if (!asJson)
            program.out().print(who + formatTraceLine(f.atMicros / 1000, TraceDirection::Tx, f.bytes) + "\n");
        }
        // Rounded up like seconds(), so ms and the summary's time agree.
        out["ms"] = (preview.plan.micros + 999) / 1000;
        out["summary"] = std::to_string(changes) + " field(s) would change; " +
                         std::to_string(preview.plan.frames.size()) + " frames, " +
                         seconds(preview.plan.micros) +
                         " on the line and the device's answers to the reads back; nothing was written";
        return o;
      },
      [](const ctl::json& out) { return "dry run: " + out["summary"].get<std::string>(); });
}

}  // namespace audiodsp::ctl
