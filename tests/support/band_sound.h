#pragma once
// Two bands that sound alike: the same frequency and gain in force, the same type where the gain is not
// 0 dB, and the same Q where the band is a PEQ (a shelf's Q does not shape it).
#include <gtest/gtest.h>

#include "model/param_model.h"
#include "model/value_tables.h"

namespace audiodsp::testing {

inline void expectSoundsAlike(const EqBand& want, const EqBand& got) {
  EXPECT_EQ(got.freq, want.freq);
  EXPECT_EQ(got.gainInForce(), want.gainInForce());
  if (want.gainInForce() != kGainZeroIndex) {
    EXPECT_EQ(got.type, want.type);
  }
  if (want.type == 0) {
    EXPECT_EQ(got.q, want.q);
  }
}

}  // namespace audiodsp::testing
