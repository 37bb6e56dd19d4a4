// The audio device sleeps after a second of silence and wakes at the next
// sound (SDL's dummy audio driver stands in for a sound card).
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/sinks.h"

namespace {

TEST(DeviceSleep, SilenceSleepsAndSoundWakes) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  pc::DeviceSink device;
  ASSERT_TRUE(device.open()) << SDL_GetError();
  constexpr int kRefresh = pc::kAudioRate / 70;
  const std::vector<std::int16_t> silence(2 * kRefresh, 0);
  std::vector<std::int16_t> sound(2 * kRefresh, 0);
  sound[2 * kRefresh - 1] = 1;  // one sample is enough to be heard
  struct Step {
    const char* what;
    int refreshes;
    bool loud;
    bool asleep;
  };
  // A second is 70 refreshes of 630 frames.
  const Step steps[] = {
      {"a sound at first", 1, true, false},
      {"just under a second of silence", 69, false, false},
      {"a sound just in time", 1, true, false},
      {"a second of silence", 70, false, true},
      {"more silence", 10, false, true},
      {"the next sound", 1, true, false},
      {"silence that counts again from the sound", 69, false, false},
      {"its second is full", 1, false, true},
  };
  for (const Step& step : steps) {
    for (int i = 0; i < step.refreshes; ++i) device.write((step.loud ? sound : silence).data(), kRefresh);
    EXPECT_EQ(device.asleep(), step.asleep) << step.what;
  }
}

}  // namespace
