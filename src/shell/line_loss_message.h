#pragma once
// What the window says when it gives a link up.
#include "session/send_chain.h"

namespace audiodsp {

inline const char* lineLossMessage(LineLoss loss) {
  switch (loss) {
    case LineLoss::Silent:
      return "interrupt.";
    case LineLoss::NoFirstReply:
      return "overtime,please make suer the device id correct.";
    case LineLoss::HandshakeIncomplete:
      return "overtime,please try again.";
  }
  return "";
}

}  // namespace audiodsp
