/*
 * Reads and writes text filter files in the Rew and EqApo layouts. parseFilterFile bounds the
 * size, drops a UTF-8 byte order mark, refuses control bytes, and decodes the text as UTF-8 or
 * else Windows-1252. It then splits lines into tokens and sorts them into Filter, Preamp and
 * Channel lines; a Channel line sets a scope bitmask that every later filter and preamp takes.
 * readFilter checks each filter's fields against its type and returns either the filter or a
 * problem, marked unsupported or malformed, which problemTexts and takes later weigh.
 * writeFilterFile goes the other way, turning model bands and crossovers into lines through the
 * value tables.
 */
#include "model/eq_filter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/display_format.h"
#include "model/value_tables.h"

namespace audiodsp {
namespace {

// The position is the output index: high 0, mid 1, low 2, main 3.
constexpr std::array<std::string_view, kOutputCount> kOutputNames = {"high", "mid", "low", "main"};

// Only ASCII letters change; other bytes pass through, so keyword matching does not depend on the
// locale.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the number of continuation bytes. A 2-byte lead below C2 is refused, as
    // is a sequence cut short: "\xC3" alone fails because 0 + 1 is not below the size of 1.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || (extra == 1 && c < 0xC2) ||
        i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0))
      return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// Three bytes are enough here, because every value passed in is a byte below 0x100 or an entry of
// the table below, at most U+FFFD.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 as UTF-8: 0x80..0x9F have their own characters (the five it leaves undefined become
// U+FFFD); the rest is Latin-1, so a lone A0 byte is a non-breaking space.
std::string fromWindows1252(std::string_view s) {
  static constexpr std::array<unsigned, 32> kHigh = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // 0x80 maps through the table to U+20AC; 0xE9 stays U+00E9 and becomes C3 A9.
    appendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  }
  return out;
}

// Blanks of every kind become one space each; a colon stands apart as a token of its own, so that
// "Filter 1:ON" and "Preamp:-6 dB" read like their spaced forms.
std::vector<std::string> tokensOf(std::string_view line) {
  std::string spaced;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The no-break space as UTF-8. A Windows-1252 file's A0 byte has already become these two
    // bytes, so it is caught too.
    if (line.substr(i, 2) == "\xC2\xA0") {  // U+00A0 no-break space
      spaced += ' ';
      ++i;
    } else if (line.substr(i, 3) == "\xE2\x80\xAF" ||
               line.substr(i, 3) == "\xE2\x80\x87") {  // narrow, figure
      spaced += ' ';
      i += 2;
    } else if (c == '\t' || c == '\f' || c == '\v') {
      spaced += ' ';
    } else if (c == ':') {
      // "Preamp:-6 dB" becomes the tokens "Preamp", ":", "-6", "dB".
      spaced += " : ";
    } else {
      spaced += c;
    }
  }
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < spaced.size()) {
    while (i < spaced.size() && spaced[i] == ' ') ++i;
    const size_t start = i;
    while (i < spaced.size() && spaced[i] != ' ') ++i;
    if (i > start) tokens.emplace_back(spaced.substr(start, i - start));
  }
  return tokens;
}

// A number as these files write it: a sign, digits, one point or one comma (the decimal comma of
// some locales); a unit glued to it ("63Hz", "-3dB") is allowed.
std::optional<double> numberOf(std::string_view token) {
  // The unit is matched in any case and only when something is left before it: "63Hz" reads 63,
  // while a bare "Hz" keeps its letters and fails. At most one unit is removed.
  for (std::string_view unit : {"hz", "db", "oct"}) {
    if (token.size() > unit.size() && upper(token.substr(token.size() - unit.size())) == upper(unit)) {
      token.remove_suffix(unit.size());
      break;
    }
  }
  std::string text(token);
  // from_chars does not take a leading plus, so it is removed here.
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  int separators = 0, digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',' || c == '.') {
      ++separators;
      // A comma is read as the decimal point, so "1,5" is 1.5. Separators are counted, so
      // "1,000.5" fails rather than being read as grouped digits.
      text[i] = '.';
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else if (!(c == '-' && i == 0)) {
      return std::nullopt;
    }
  }
  if (digits == 0 || separators > 1) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for a double fails here, where parseDecimal would give the largest double
  // instead.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The word must already be in upper case; only the token is raised.
bool isWord(const std::string& token, std::string_view word) {
  return upper(token) == word;
}

struct TypeInfo {
  std::string_view name;
  FilterKind kind;
};
// Names are compared with the upper-cased type, so "pk" and "Pk" match. A type not in the table
// stays Unsupported.
constexpr std::array<TypeInfo, 13> kTypes = {{
    {"PK", FilterKind::Peaking},
    {"PEQ", FilterKind::Peaking},
    {"MODAL", FilterKind::Peaking},
    {"LS", FilterKind::LowShelf},
    {"LSC", FilterKind::LowShelf},
    {"HS", FilterKind::HighShelf},
    {"HSC", FilterKind::HighShelf},
    {"HP", FilterKind::HighPass},
    {"HPQ", FilterKind::HighPass},
    {"LP", FilterKind::LowPass},
    {"LPQ", FilterKind::LowPass},
    {"NONE", FilterKind::None},
    {"", FilterKind::Unsupported},
}};

// What the device cannot do, said in words for the types these programs write.
std::string unsupportedText(const std::string& type) {
  // The caller passes the upper-cased type: "NO" gives "NO (a notch) is not supported", and any
  // other name gets the list of accepted types.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNames = {{
      {"NO", "a notch"},
      {"AP", "an all-pass"},
      {"BP", "a band-pass"},
      {"LP1", "a first-order low-pass"},
      {"HP1", "a first-order high-pass"},
  }};
  for (const auto& [name, words] : kNames)
    if (type == name) return type + " (" + std::string(words) + ") is not supported";
  return type + " is not supported; the bands take PK, PEQ, Modal, LS, LSC, HS, HSC, the crossover HP, LP";
}

struct Reading {
  std::optional<FilterLine> filter;
  std::optional<FilterFileProblem> problem;
};

// The fields after "Filter N:". Malformed: a field without its number, a word that is no field, a
// number that does not read, a field the type needs missing.
Reading readFilter(const std::vector<std::string>& t, size_t i, FilterLine f) {
  // A malformed filter is reported with number 0 and the unsupported flag false. An unsupported
  // one keeps its filter number and sets the flag, so problemTexts(true) can leave it out.
  auto bad = [&](std::string reason) {
    return Reading{{}, FilterFileProblem{f.line, 0, std::move(reason), false}};
  };
  auto unsupported = [&](std::string reason) {
    return Reading{{}, FilterFileProblem{f.line, f.number, std::move(reason), true}};
  };
  // ON or OFF must come straight after the colon: "Filter 3: OFF PK Fc 100 Hz".
  if (i >= t.size() || !(isWord(t[i], "ON") || isWord(t[i], "OFF"))) return bad("no ON or OFF");
  f.on = isWord(t[i++], "ON");
  if (i >= t.size()) return bad("no filter type");
  f.type = t[i++];
  const std::string type = upper(f.type);
  f.kind = FilterKind::Unsupported;
  for (const TypeInfo& known : kTypes)
    if (known.name == type) f.kind = known.kind;
  // A shelf of its own slope, "LS 6dB" or "LSC 12 dB": the device's shelves have one fixed slope.
  const bool shelf = f.kind == FilterKind::LowShelf || f.kind == FilterKind::HighShelf;
  // "LS 6dB Fc 100 Hz" takes "6dB" into the type, making "LS 6dB". "LSC 12 dB" also swallows the
  // separate "dB". Either way the filter becomes Unsupported.
  if (shelf && i < t.size() && numberOf(t[i]) && !isWord(t[i], "FC")) {
    f.type += " " + t[i];
    if (i + 1 < t.size() && isWord(t[i + 1], "DB")) ++i;
    ++i;
    f.kind = FilterKind::Unsupported;
  }
  while (i < t.size()) {
    const std::string key = upper(t[i++]);
    // Reads the number at the current token and then skips an optional unit word. On failure the
    // index is left alone, so cannot() can quote the token that did not read.
    auto value = [&](std::string_view unit) -> std::optional<double> {
      if (i >= t.size()) return std::nullopt;
      const auto v = numberOf(t[i]);
      if (!v) return std::nullopt;
      ++i;
      if (!unit.empty() && i < t.size() && isWord(t[i], unit)) ++i;
      return v;
    };
    auto cannot = [&](std::string_view field) {
      return bad(std::string(field) + (i < t.size() ? ": cannot read \"" + t[i] + "\"" : " has no value"));
    };
    if (key == "FC") {
      if (!(f.fc = value("HZ"))) return cannot("Fc");
      if (*f.fc <= 0) return bad("Fc " + formatGeneral(*f.fc) + " is no frequency");
    } else if (key == "GAIN") {
      if (!(f.gain = value("DB"))) return cannot("Gain");
    } else if (key == "Q") {
      if (!(f.q = value(""))) return cannot("Q");
      if (*f.q <= 0) return bad("Q " + formatGeneral(*f.q) + " is not above 0");
    } else if (key == "BW") {
      // The unit may also stand before the number, as in "BW Oct 1.0".
      if (i < t.size() && isWord(t[i], "OCT")) ++i;
      if (!(f.bandwidth = value("OCT"))) return cannot("BW");
      if (*f.bandwidth <= 0) return bad("BW " + formatGeneral(*f.bandwidth) + " is not above 0");
      // Q and BW both set f.q, so whichever of the two comes last on the line wins.
      f.q = qOfBandwidth(*f.bandwidth);
    } else if (key == "T60" && type == "MODAL") {
      // REW's modal filters name the decay they aim at; the band is the peaking filter alone.
      if (i < t.size() && isWord(t[i], "TARGET")) ++i;
      if (!value("MS")) return cannot("T60 target");
    } else {
      return bad("cannot read \"" + t[i - 1] + "\"");
    }
  }
  if (f.kind == FilterKind::Unsupported) {
    // An unsupported filter that is switched off is kept as a filter with no problem attached.
    if (!f.on) return {f, {}};  // switched off: nothing to do for it
    if (f.type.find(' ') != std::string::npos)
      return unsupported(f.type + " has a slope of its own; the device's shelves have one fixed slope");
    return unsupported(unsupportedText(type));
  }
  switch (f.kind) {
    case FilterKind::Peaking:
      if (!f.fc) return bad("no Fc");
      if (!f.gain) return bad("no Gain");
      if (!f.q) return bad("no Q or BW");
      break;
    case FilterKind::LowShelf:
    case FilterKind::HighShelf:
      if (!f.fc) return bad("no Fc");
      if (!f.gain) return bad("no Gain");
      break;
    case FilterKind::HighPass:
    case FilterKind::LowPass:
      if (!f.fc) return bad("no Fc");
      // Only the Q-named types need a Q; a plain HP or LP may omit it. Q 0.71 passes, being 0.003
      // from 0.707, while Q 0.5 on a filter that is on is unsupported.
      if ((type == "HPQ" || type == "LPQ") && !f.q) return bad("no Q");
      // The crossover's 12 dB Butterworth is what REW's HP and LP are; other Q values are other filters.
      if (f.on && f.q && std::abs(*f.q - 0.707) > 0.02)
        return unsupported(f.type + " with Q " + formatGeneral(*f.q) +
                           ": only Q 0.707 (12 dB Butterworth, the crossover's \"12db-Bworth\")");
      break;
    default:
      break;
  }
  return {f, {}};
}

}  // namespace

// Example: 1 octave gives p = 2, so Q = sqrt(2) / 1 = 1.414.
double qOfBandwidth(double octaves) {
  const double p = std::pow(2.0, octaves);
  return std::sqrt(p) / (p - 1);
}

// Inverse of qOfBandwidth. For q = 1.414 the root is (1 + 3) / 2.828 = 1.414, and since root is
// 2^(N/2), N = 2 · log2(1.414) = 1 octave.
double bandwidthOfQ(double q) {
  // Q = sqrt(p) / (p - 1) with p = 2^N: the positive root of q p - sqrt(p) - q = 0 in sqrt(p).
  const double root = (1 + std::sqrt(1 + 4 * q * q)) / (2 * q);
  return 2 * std::log2(root);
}

std::string_view outputName(int output) {
  // An index outside 0..kOutputCount-1 gives "?".
  return output >= 0 && output < kOutputCount ? kOutputNames[static_cast<size_t>(output)] : "?";
}

std::optional<int> outputOfName(std::string_view name) {
  const std::string u = upper(name);
  for (int o = 0; o < kOutputCount; ++o)
    if (u == upper(kOutputNames[static_cast<size_t>(o)]) || u == std::to_string(o + 1)) return o;
  return std::nullopt;
}

std::vector<std::string> FilterFile::problemTexts(bool skipUnsupported) const {
  std::vector<std::string> out;
  // Each problem becomes "line N: reason"; unsupported ones are left out when skipUnsupported is
  // set.
  for (const FilterFileProblem& p : problems)
    if (!p.unsupported || !skipUnsupported) out.push_back("line " + std::to_string(p.line) + ": " + p.reason);
  return out;
}

bool FilterFile::takes(bool skipUnsupported) const {
  // A file is taken only when nothing refused it and no problem remains after the optional
  // skipping.
  return refusal.empty() && problemTexts(skipUnsupported).empty();
}

FilterFile parseFilterFile(std::string_view bytes) {
  FilterFile file;
  // An oversized input is refused before any byte of it is examined.
  if (bytes.size() > kMaxFilterFileBytes) {
    file.refusal = "it is larger than 1 MB; a filter file is a few kilobytes";
    return file;
  }
  // Removed so that the first token of the first line is not glued to the mark's bytes, which
  // would keep "Filter" from matching.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  int lineNumber = 1;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') ++lineNumber;
    // Tab, LF, CR, FF and VT are allowed; any other C0 byte or DEL refuses the whole file.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      file.refusal =
          "it is not a text file (line " + std::to_string(lineNumber) + " holds the byte " + hex + ")";
      return file;
    }
  }
  // The whole file is kept as UTF-8 if all of it is valid; otherwise all of it is decoded as
  // Windows-1252.
  const std::string text = isValidUtf8(bytes) ? std::string(bytes) : fromWindows1252(bytes);

  // Every output, until a Channel line narrows the scope.
  unsigned scope = kAllOutputs;
  int filterLines = 0;
  lineNumber = 0;
  size_t pos = 0;
  // "<=" lets the text after the last line ending, possibly empty, be read too. For "a\n" the
  // lines are "a" and "", then pos reaches 3 and the loop ends.
  while (pos <= text.size()) {
    // Lines end in LF, CR LF or a lone CR.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++lineNumber;
    const std::vector<std::string> t = tokensOf(line);
    // Blank lines and lines whose first token starts with "#" are skipped.
    if (t.empty() || t[0].starts_with("#")) continue;
    auto bad = [&](std::string reason) {
      file.problems.push_back({lineNumber, 0, std::move(reason), false});
    };
    // Both "Filter: ON ..." and "Filter N: ON ..." match. "Filter 1:ON" splits into Filter, 1, :,
    // ON.
    if (isWord(t[0], "FILTER") && t.size() >= 2 && (t[1] == ":" || (t.size() >= 3 && t[2] == ":"))) {
      FilterLine f;
      f.line = lineNumber;
      // Every Filter line is counted, even one later rejected, and an unnumbered filter takes that
      // count as its number.
      ++filterLines;
      f.number = filterLines;
      size_t i = 2;
      if (t[1] != ":") {
        const auto n = numberOf(t[1]);
        // The number must be a whole 1..9999: "1.5" or "0" makes the whole line a problem, and it
        // is skipped.
        if (!n || *n != std::floor(*n) || *n < 1 || *n > 9999) {
          bad("\"" + t[1] + "\" is no filter number");
          continue;
        }
        f.number = static_cast<int>(*n);
        i = 3;
      }
      // The filter takes the scope in force at its own line; a later Channel line does not change
      // it.
      f.outputs = scope;
      Reading r = readFilter(t, i, f);
      if (r.problem) file.problems.push_back(*r.problem);
      if (r.filter) file.filters.push_back(*r.filter);
    } else if (isWord(t[0], "PREAMP") && t.size() >= 2 && t[1] == ":") {
      // The value may be followed only by "dB": "Preamp: -6 dB" reads, "Preamp: -6 dB x" is a
      // problem.
      const auto db = t.size() >= 3 ? numberOf(t[2]) : std::nullopt;
      if (!db || t.size() > 4 || (t.size() == 4 && !isWord(t[3], "DB"))) {
        bad(t.size() >= 3 ? "Preamp: cannot read \"" + t[2] + "\"" : "Preamp has no value");
        continue;
      }
      file.preamps.push_back({lineNumber, *db, scope});
    } else if (isWord(t[0], "CHANNEL") && t.size() >= 2 && t[1] == ":") {
      unsigned named = 0;
      bool all = false;
      // "Channel: 1 3" sets bits 0 and 2, which is 5. An unknown name empties the set and ends the
      // loop, so the earlier scope stays; "all" takes precedence over any names.
      for (size_t k = 2; k < t.size(); ++k) {
        if (isWord(t[k], "ALL")) {
          all = true;
        } else if (const auto o = outputOfName(t[k])) {
          named |= 1u << *o;
        } else {
          bad("Channel " + t[k] + " names no output here (1..4, high, mid, low, main or all)");
          named = 0;
          break;
        }
      }
      if (!all && named == 0) continue;
      scope = all ? kAllOutputs : named;
      // Only outputs named one by one are recorded; "all" adds none.
      file.namedOutputs |= named;
    } else if (t.size() >= 2 && t[1] == ":" &&
               (isWord(t[0], "GRAPHICEQ") || isWord(t[0], "CONVOLUTION") || isWord(t[0], "DELAY") ||
                isWord(t[0], "COPY"))) {
      // Equalizer APO's other filters shape the sound too; leaving them out silently would not.
      file.problems.push_back({lineNumber, 0, t[0] + ": is not supported; only Filter lines are", true});
    }
    // Anything else is a header or a note (REW's "Room EQ V5.20", "Equaliser: Generic"...).
  }
  // Refused only when nothing was read at all, such as a file of headers and comments alone.
  if (file.filters.empty() && file.problems.empty()) file.refusal = "it holds no filter line";
  return file;
}

FileBytes readFilterFileBytes(const std::string& path) {
  FileBytes out;
  // "-" reads standard input, which is never closed here.
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.error = std::strerror(errno);
    return out;
  }
  struct stat st {};
  // If fstat fails the read is still tried and reports any error itself.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    out.error = "it is a directory";
  } else {
    char buffer[65536];
    // Reading stops at the end of the input or once more than the limit is held; the extra bytes
    // make parseFilterFile refuse the file rather than read it cut short.
    while (out.bytes.size() <= kMaxFilterFileBytes) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.error = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      out.bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return out;
}

// Gathers this output's bands through bandSlotOf, together with its crossover.
FilterFileOutput filterFileOutput(const ParamModel& model, int output) {
  FilterFileOutput out;
  out.output = output;
  for (int b = 0; b < kBandsPerOutput; ++b)
    out.bands[static_cast<size_t>(b)] = model.band[static_cast<size_t>(bandSlotOf(output, b))];
  out.crossover = model.crossover[static_cast<size_t>(output)];
  return out;
}

namespace {

// Unlike display_format's fixed, a negative value that rounds to zero keeps its minus here.
std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// One filter in the form's own layout. REW pads its columns; Equalizer APO separates by one blank.
std::string filterText(FilterFormat format, int number, const std::string& type, double fc,
                       std::optional<double> gain, std::optional<double> q) {
  // Table frequencies are written as they stand; a shelf's corner keeps two decimals, enough to come
  // back to the same table entry.
  const std::string hz = formatGeneral(std::round(fc * 100) / 100);
  std::string line;
  if (format == FilterFormat::Rew) {
    char head[64];
    // Example: number 3, type PK and 1000 Hz give "Filter  3: ON  PK       Fc    1000 Hz", with
    // the type padded to 8 columns and the frequency right-aligned in 7.
    std::snprintf(head, sizeof head, "Filter %2d: ON  %-8s Fc %7s Hz", number, type.c_str(), hz.c_str());
    line = head;
    // The gain is right-aligned in 6 columns: -3.5 becomes " -3.50". A wider value gets no
    // padding.
    if (gain)
      line += "  Gain " + std::string(6 - std::min<size_t>(6, fixed(*gain, 2).size()), ' ') +
              fixed(*gain, 2) + " dB";
    if (q) line += "  Q " + fixed(*q, 3);
    return line;
  }
  // The EqApo line uses single blanks and formatGeneral, so no trailing zeros are written.
  line = "Filter " + std::to_string(number) + ": ON " + type + " Fc " + hz + " Hz";
  if (gain) line += " Gain " + formatGeneral(*gain) + " dB";
  if (q) line += " Q " + formatGeneral(*q);
  return line;
}

}  // namespace

std::vector<std::string> writeFilterFile(FilterFormat format, std::span<const FilterFileOutput> outputs,
                                         std::vector<std::string>* notes) {
  std::vector<std::string> lines;
  if (format == FilterFormat::Rew) {
    // The header names only the first output's name.
    lines = {"Filter Settings file", "",
             "audiodsp " + std::string(outputs.empty() ? "" : outputName(outputs[0].output)) + " output", "",
             "Equaliser: Generic"};
  } else {
    lines = {"# audiodsp EQ, in Equalizer APO's form"};
  }
  // Channel sections are written only in the EqApo layout with more than one output; a Rew file
  // never gets them.
  const bool sections = format == FilterFormat::EqApo && outputs.size() > 1;
  for (const FilterFileOutput& out : outputs) {
    if (sections) lines.push_back("Channel: " + std::to_string(out.output + 1));
    // Numbering starts again at 1 for each output, and the crossover lines follow on after the
    // bands.
    int number = 0;
    for (const EqBand& band : out.bands) {
      // Table indices become Hz, dB and Q through the value tables.
      const double f0 = tableEntry(FreqTable, band.freq);
      const double gain = tableEntry(GainTable, band.gainInForce());
      const double q = tableEntry(QTable, band.q);
      ++number;
      // A band of type 1 or 2 whose gain is not at kGainZeroIndex becomes a shelf, with its corner
      // scaled by the shelf constant. Everything else is written as PK: type 0 keeps its gain, and
      // any other type is given gain 0.
      if (band.type == 1 && band.gainInForce() != kGainZeroIndex) {
        lines.push_back(filterText(format, number, "LS", f0 * kLowShelfCorner, gain, std::nullopt));
      } else if (band.type == 2 && band.gainInForce() != kGainZeroIndex) {
        lines.push_back(filterText(format, number, "HS", f0 * kHighShelfCorner, gain, std::nullopt));
      } else {
        lines.push_back(filterText(format, number, "PK", f0, band.type == 0 ? gain : 0.0, q));
      }
    }
    const Crossover& x = out.crossover;
    auto crossover = [&](const char* type, int freq, int slope, int off) {
      // The off index means there is no filter: 0 for the high-pass, kFreqMaxIndex for the
      // low-pass.
      if (freq == off) return;
      // Only slope index 0 gets an HP or LP line. Any other slope is named in notes, when notes is
      // given, and left out. The index is clamped before the SlopeList lookup.
      if (slope != 0) {
        if (notes)
          notes->push_back(std::string(outputName(out.output)) + "." + (type[0] == 'H' ? "hpf" : "lpf") +
                           " " +
                           std::string(SlopeList[static_cast<size_t>(std::clamp(slope, 0, kSlopeMaxIndex))]) +
                           " has no line in these files; it is not written");
        return;
      }
      lines.push_back(
          filterText(format, ++number, type, tableEntry(FreqTable, freq), std::nullopt, std::nullopt));
    };
    crossover("HP", x.hpfFreq, x.hpfSlope, 0);
    crossover("LP", x.lpfFreq, x.lpfSlope, kFreqMaxIndex);
  }
  return lines;
}

}  // namespace audiodsp
