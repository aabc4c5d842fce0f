// Group image decoding from received text, and the round trip through the encoder: whatever a
// text decodes to, encoding that model and decoding the result gives the same model again.
//
// The input is tried twice: as text (what a file or a reply holds) and as the bytes of a frame,
// written out as hex, so that mutations reach every field value.
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "model/group_image.h"

namespace audiodsp::fuzz {
namespace {

std::string groupReplyText(const GroupImage& image) {
  return toHex(buildFrame(0x00, kTypeData, 0, kCmdCurrentGroup, 0, image));
}

void roundTrip(std::string_view text) {
  const std::optional<ParamModel> model = decodeImageText(text);
  const std::optional<GroupImage> image = imageFromText(text);
  if (image) {
    // The image as it stands and the text must decode alike.
    check(model.has_value(), "a text holding a whole image decodes");
    check(decodeImage(*image) == *model, "decoding the text equals decoding its image");
  }
  if (!model) return;
  const GroupImage encoded = encodeImage(*model);
  check(decodeImage(encoded) == *model, "a decoded model survives encoding");
  const std::optional<ParamModel> again = decodeImageText(groupReplyText(encoded));
  check(again.has_value() && *again == *model, "the encoded model's reply text decodes to the same model");
  check(encodeImage(*again) == encoded, "encoding is stable");
}

}  // namespace
}  // namespace audiodsp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace audiodsp;
  fuzz::roundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::roundTrip(toHex({data, size}));
  return 0;
}
