#include "model/gbk_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace audiodsp {
namespace {

// One conversion state per call: the texts are a few bytes long and conversions are rare.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of in as converts cleanly into out; returns false at a sequence it cannot
  // take (in then points at it) and true when all of in is done.
  bool convert(std::string_view& in, std::string& out) {
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[64];
    for (;;) {
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, static_cast<size_t>(dst - buf));
      in = std::string_view(src, srcLeft);
      if (rc != static_cast<size_t>(-1)) return true;
      if (errno != E2BIG) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return false;
      }
    }
  }

 private:
  iconv_t cd_;
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence that starts with lead, 1 for a byte that starts none.
size_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
  Converter c("UTF-8", "CP936");
  if (!c.ok()) return std::string(gbk);
  std::string out;
  while (!c.convert(gbk, out)) {
    out += kReplacement;
    gbk.remove_prefix(1);
  }
  return out;
}

std::string utf8ToGbk(std::string_view utf8, size_t maxBytes) {
  Converter c("CP936", "UTF-8");
  std::string out;
  if (!c.ok()) return out;
  // Character by character, so the cut at maxBytes never halves a double-byte character.
  while (!utf8.empty()) {
    // A sequence cut short by a byte that does not continue it ends before that byte.
    const size_t want = std::min(utf8Length(static_cast<unsigned char>(utf8[0])), utf8.size());
    size_t n = 1;
    while (n < want && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) ++n;
    std::string_view ch = utf8.substr(0, n);
    std::string bytes;
    if (!c.convert(ch, bytes)) bytes = "?";
    if (out.size() + bytes.size() > maxBytes) break;
    out += bytes;
    utf8.remove_prefix(n);
  }
  return out;
}

}  // namespace audiodsp
