// audiodspctl eq import / eq export: filter files of REW, AutoEQ and Equalizer APO to and from the
// EQ bands of an output. The file is read and checked whole before the line is opened; each filter's
// report (asked for, applied, the largest difference) is printed before anything is written.
#include "ctl_eq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "client/eq_transfer.h"
#include "graph/import_difference.h"
#include "model/display_format.h"
#include "model/value_tables.h"

namespace audiodsp::ctl {
namespace {

// "1,2,3,5,6,7": filter numbers as the file numbers them.
std::optional<std::vector<int>> filterNumbers(const std::string& text) {
  // Parses a comma list of filter numbers, giving nullopt for any item that is empty, longer than
  // four characters or not all digits; the limit of four digits keeps std::stoi from overflowing,
  // while 0 and duplicates pass through unchanged.
  std::vector<int> numbers;
  size_t pos = 0;
  // The loop runs while pos equals the size too, so a trailing comma yields one last empty item
  // and fails: for "1,2," the item after "2" starts at pos 4, which is the size, and is empty.
  while (pos <= text.size()) {
    // With no comma left, find returns npos and the clamp ends the item at the end of the text;
    // pos then becomes size + 1, which ends the loop.
    const size_t comma = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, comma - pos);
    if (item.empty() || item.size() > 4 ||
        !std::ranges::all_of(item, [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    numbers.push_back(std::stoi(item));
    pos = comma + 1;
  }
  return numbers;
}

// Rounds to thousandths for the JSON report (1234.56789 becomes 1234.568); an absent value becomes
// JSON null.
json optionalNumber(std::optional<double> v) {
  return v ? json(std::round(*v * 1000) / 1000) : json(nullptr);
}

std::string differenceText(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", db);
  return text;
}

// The report of one output, as printed: one line per filter, the requested and applied columns lined
// up, then the flat bands and the preamp.
std::vector<std::string> reportLines(const OutputImport& out, bool preampToGain) {
  // Both column widths are taken over every filter first, so the requested texts are padded to one
  // width and the difference column starts at one place.
  std::vector<std::string> lines;
  size_t width = 0;
  for (const FilterResult& r : out.filters) width = std::max(width, requestedText(r.requested).size());
  size_t appliedWidth = 0;
  for (const FilterResult& r : out.filters) appliedWidth = std::max(appliedWidth, appliedText(r).size());
  for (const FilterResult& r : out.filters) {
    char head[40];
    std::snprintf(head, sizeof head, "  line %3d  filter %2d  ", r.requested.line, r.requested.number);
    std::string req = requestedText(r.requested), app = appliedText(r);
    req.resize(width, ' ');
    std::string line = head + req + "  ->  " + app;
    // Filters that became nothing get no difference column; for the others the applied text is
    // padded to the widest one, and since appliedWidth is that maximum the subtraction cannot go
    // negative.
    if (r.target != FilterResult::Target::Nothing) {
      line += std::string(appliedWidth - app.size(), ' ') + "  " + differenceText(r.largestDifferenceDb);
    }
    lines.push_back(line);
  }
  if (!out.flatBands.empty()) {
    std::string bands;
    // Bands are held from zero and printed from one: flatBands {4, 5} prints "bands 5, 6: flat
    // (not in the file)".
    for (const int b : out.flatBands) bands += (bands.empty() ? "" : ", ") + std::to_string(b + 1);
    lines.push_back("  band" + std::string(out.flatBands.size() > 1 ? "s " : " ") + bands +
                    ": flat (not in the file)");
  }
  if (!out.preampNote.empty()) {
    // The --preamp gain hint is added only when the preamp is not already taken into the gain and
    // the output is not the main one.
    const bool hint = !preampToGain && out.output != kMainOutput;
    lines.push_back("  " + out.preampNote + (hint ? " (--preamp gain adds it to the output's gain)" : ""));
  }
  return lines;
}

// Same content as reportLines but machine-readable: values rounded to thousandths, bandwidth_oct
// only when the file gave one, applied null for filters that became nothing, and band one-based
// and only for a Target::Band result.
json reportJson(const OutputImport& out) {
  json filters = json::array();
  for (const FilterResult& r : out.filters) {
    const FilterLine& f = r.requested;
    json requested{{"type", f.type},
                   {"on", f.on},
                   {"fc", optionalNumber(f.fc)},
                   {"gain", optionalNumber(f.gain)},
                   {"q", optionalNumber(f.q)}};
    if (f.bandwidth) requested["bandwidth_oct"] = *f.bandwidth;
    json applied = nullptr;
    if (r.target != FilterResult::Target::Nothing) {
      applied = {{"type", appliedType(r)},
                 {"band", r.target == FilterResult::Target::Band ? json(r.band + 1) : json(nullptr)},
                 {"fc", optionalNumber(appliedFc(r))},
                 {"gain", optionalNumber(appliedGain(r))},
                 {"q", optionalNumber(appliedQ(r))}};
    }
    filters.push_back({{"line", f.line},
                       {"number", f.number},
                       {"requested", requested},
                       {"applied", applied},
                       {"largest_difference_db", std::round(r.largestDifferenceDb * 1000) / 1000}});
  }
  json flat = json::array();
  for (const int b : out.flatBands) flat.push_back(b + 1);
  json doc{{"output", std::string(outputName(out.output))}, {"filters", filters}, {"flat_bands", flat}};
  // preamp_db is always present, as null when the file has no preamp; gain_db appears only when
  // the import sets a gain, as the LevelTable entry of that step.
  doc["preamp_db"] = out.preampDb ? json(*out.preampDb) : json(nullptr);
  if (!out.preampNote.empty()) doc["preamp"] = out.preampNote;
  if (out.gain) doc["gain_db"] = tableEntry(LevelTable, *out.gain);
  return doc;
}

// An empty name is no choice and not a failure, so both return nullopt; callers tell them apart by
// checking whether --output was given, as rc is set only for an unknown name.
std::optional<int> outputOption(Program& program, const std::string& name, int& rc) {
  if (name.empty()) return std::nullopt;
  const auto o = outputOfName(name);
  if (!o) rc = program.fail(kUsage, "--output " + name + ": high, mid, low or main (or 1..4)");
  return o;
}

}  // namespace

// One Args struct, held by a shared_ptr that both callbacks capture, backs the options of import
// and export alike, so FILE and --output of either command land in the same fields.
void addEqCommands(CLI::App& app, Program& program, int& rc) {
  struct Args {
    std::string file;
    std::string output;
    bool dryRun = false;
    std::string preamp = "ignore";
    std::string filters;
    bool skipUnsupported = false;
    std::string format;
  };
  auto args = std::make_shared<Args>();
  auto* eq = app.add_subcommand("eq", "EQ bands to and from filter files of REW, AutoEQ and Equalizer APO");
  // Exactly one of import or export must follow eq; fallthrough passes options the subcommand does
  // not know on to the parent.
  eq->require_subcommand(1);
  eq->fallthrough();

  auto* import = eq->add_subcommand(
      "import",
      "set an output's six bands from a filter file, each value snapped as a typed value; prints "
      "what each filter became");
  import
      ->add_option("FILE", args->file,
                   "REW filter settings, AutoEQ ParametricEQ.txt or an Equalizer APO config")
      ->required();
  import->add_option("--output", args->output,
                     "high, mid, low or main; without it the outputs the file's Channel: lines name");
  import->add_flag("--dry-run", args->dryRun, "read the device and print the report; write nothing");
  import
      ->add_option("--preamp", args->preamp,
                   "the file's Preamp: ignore (reported only) or gain (added to the output's gain)")
      ->check(CLI::IsMember({"ignore", "gain"}))
      ->capture_default_str();
  import->add_option("--filters", args->filters,
                     "the filters to take, by their numbers in the file: 1,2,3,5,6,7");
  import->add_flag("--skip-unsupported", args->skipUnsupported,
                   "leave out filters of types the device has not (notch, all-pass, ...) and list them");
  import->callback([&program, &rc, args] {
    ImportChoice choice;
  choice.output = outputOption(program, args->output, rc);
  // An --output that names no output has already set rc through outputOption; stop here.
  if (!args->output.empty() && !choice.output) return;
  if (!args->filters.empty()) {
    const auto numbers = filterNumbers(args->filters);
    if (!numbers)
      return void(rc = program.fail(kUsage, "--filters " + args->filters + ": numbers such as 1,2,3,5,6,7"));
    choice.filters = *numbers;
  }
  choice.skipUnsupported = args->skipUnsupported;
  choice.preampToGain = args->preamp == "gain";

  // The file is read and checked before the line is opened: a bad one costs no device time.
  const std::string& path = args->file;
  // Order: read the bytes, refuse a file that is not a filter file, then check each line, all
  // before program.devices opens anything.
  const FileBytes bytes = readFilterFileBytes(path);
  if (!bytes.error.empty()) return void(rc = program.fail(kFileProblem, readFailedText(path, bytes.error)));
  const FilterFile file = parseFilterFile(bytes.bytes);
  if (!file.refusal.empty())
    return void(rc = program.fail(kFileProblem, path + ": " + file.refusal + "; nothing was written"));
  if (!file.takes(choice.skipUnsupported)) {
    json problems = json::array();
    for (const FilterFileProblem& p : file.problems) {
      // With --skip-unsupported, filters of unsupported types are left out of the list and the
      // count, so only lines that still block the import are shown.
      if (p.unsupported && choice.skipUnsupported) continue;
      program.say(path + ": line " + std::to_string(p.line) + ": " + p.reason);
      problems.push_back({{"line", p.line}, {"reason", p.reason}, {"unsupported", p.unsupported}});
    }
    // Taken over all problems, so the --skip-unsupported hint appears only when every problem is
    // an unsupported type and the flag would let the rest through.
    const bool onlyUnsupported =
        std::ranges::all_of(file.problems, [](const auto& p) { return p.unsupported; });
    std::string summary =
        path + ": " + std::to_string(problems.size()) + " line(s) cannot be imported; nothing was written";
    if (onlyUnsupported) summary += " (--skip-unsupported imports the rest)";
    rc = program.fail(kFileProblem, summary);
    if (program.options().json)
      program.document(json{{"ok", false}, {"error", summary}, {"problems", problems}, {"exit", rc}});
    return;
  }
  const auto ask = program.devices(false);
  if (!ask) return void(rc = program.lastFailure());
  Output& out = program.out();
  const bool text = !program.options().json;
  rc = program.each(
      *ask,
      [&](int device, json& doc) {
        EqImport result;
        Outcome o = importEq(program.client(), device, file, choice, args->dryRun, result);
        // A device that failed gets no report; its outcome goes back to program.each as it is.
        if (!result.errors.empty()) return o;
        // Runs before any report is built, since both reports print each filter's
        // largestDifferenceDb.
        measureImport(result);
        for (const FilterFileProblem& p : result.skipped)
          o.warnings.push_back(path + ": line " + std::to_string(p.line) + ": skipped: " + p.reason);
        json outputs = json::array();
        for (const OutputImport& oi : result.outputs) {
          outputs.push_back(reportJson(oi));
          if (!text) continue;
          out.print(who(device) + "  " + std::string(outputName(oi.output)) + "  from " + path + "\n");
          for (const std::string& line : reportLines(oi, choice.preampToGain)) out.print(line + "\n");
        }
        doc["outputs"] = outputs;
        json skipped = json::array();
        for (const FilterFileProblem& p : result.skipped)
          skipped.push_back({{"line", p.line}, {"reason", p.reason}});
        doc["skipped"] = skipped;
        // written is true only for a successful import outside --dry-run.
        doc["written"] = o.ok() && !args->dryRun;
        return o;
      },
      [&](const json&) {
        return std::string(args->dryRun ? "nothing written (--dry-run)" : "bands written and read back");
      });
});

// The command shares args with import, so its FILE and --output use the same fields.
auto* exportCmd = eq->add_subcommand("export", "write an output's six bands as a filter file");
exportCmd->add_option("FILE", args->file, "the file to write; - or none for the standard output");
exportCmd->add_option("--output", args->output, "high, mid, low or main; without it every output (eqapo)");
exportCmd
    ->add_option("--format", args->format,
                 "rew (REW's filter settings, one output) or eqapo (Equalizer APO); rew with --output, "
                 "eqapo without")
    ->check(CLI::IsMember({"rew", "eqapo"}));
exportCmd->callback([&program, &rc, args, exportCmd] {
  const auto output = outputOption(program, args->output, rc);
  if (!args->output.empty() && !output) return;
  // Without --format, a single --output means a REW file and every output means Equalizer APO.
  const std::string format = args->format.empty() ? (output ? "rew" : "eqapo") : args->format;
  if (format == "rew" && !output)
    return void(rc = program.fail(kUsage, "a REW file holds one output; give --output, or --format eqapo"));
  // A missing FILE means standard output; a FILE given as an empty string is refused just below
  // rather than taken as "-".
  const std::string path = exportCmd->get_option("FILE")->count() ? args->file : "-";
  if (path.empty())
    return void(rc = program.fail(kUsage, "an empty file name; give a name, or - for the standard output"));
  // Export reads from a single device, so a list of IDs or broadcast is refused before the line is
  // asked for.
  if (asksSeveral(program.options().devices) || program.options().devices == "broadcast")
    return void(rc = program.fail(kUsage, "eq export: one device at a time (-d ID)"));
  const auto ask = program.devices(false);
  if (!ask) return void(rc = program.lastFailure());
  std::vector<int> outputs;
  if (output) {
    outputs.push_back(*output);
  } else {
    // Without --output, every output from 0 to kOutputCount - 1 is exported.
    for (int o = 0; o < kOutputCount; ++o) outputs.push_back(o);
  }
  rc = program.each(
        *ask,
        [&](int device, json& doc) {
          std::vector<std::string> notes;
          doc["file"] = path;
          doc["format"] = format;
          return exportEq(program.client(), device, outputs, format == "rew" ? FilterFormat::Rew : FilterFormat::EqApo,
                          path, notes);
        },
        path == "-" ? std::function<std::string(const json&)>{} : [&](const json&) {
          return (output ? std::string(outputName(*output)) : std::string("every output")) + " saved to " + path;
        });
});
}  // namespace audiodsp::ctl

}  // namespace audiodsp::ctl
