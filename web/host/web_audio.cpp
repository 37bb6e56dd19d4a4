#include "web/host/web_audio.h"

#include "web/host/web_page.h"

namespace web {

// The worklet keeps its own short queue; before the first click or key the
// page drops what comes (a browser plays nothing before one).
void PageAudioSink::write(const std::int16_t* interleavedStereo, int frames) {
  pageAudio(interleavedStereo, frames);
}

}  // namespace web
