#pragma once
// The PC's audio into the page's audio worklet, at the PC's rate.
#include "platform/sound/audio.h"

namespace web {

class PageAudioSink : public pc::AudioSink {
 public:
  void write(const std::int16_t* interleavedStereo, int frames) override;
};

}  // namespace web
