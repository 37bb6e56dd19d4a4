/*
 * Picks one sink from the settings, hands it to the sound code, and later asks that installed sink
 * for its underruns.
 */
#include "platform/host/audio_output.h"

#include <memory>

#include "platform/host/output_file.h"
#include "platform/host/sinks.h"
#include "platform/settings.h"
#include "platform/sound/audio.h"

namespace pc {

void openAudioOutput() {
  // Comes before the early returns, so with audio off or no sink opened, none stays from an
  // earlier call.
  closeAudioOutput();
  const Settings& s = settings();
  if (!s.audio) return;
  std::unique_ptr<AudioSink> sink;
  if (s.headless) {
    if (!s.wavPath.empty()) sink = openWavSink(s.wavPath);
    if (!sink) sink = std::make_unique<NullSink>();
  } else {
    sink = openDeviceSink();
    // In the window --wav captures what the device plays.
    if (!s.wavPath.empty()) {
      std::unique_ptr<AudioSink> wav = openWavSink(s.wavPath);
      if (wav && sink) sink = std::make_unique<TeeSink>(std::move(sink), std::move(wav));
      else if (wav) sink = std::move(wav);
    }
  }
  // Only a windowed run gets here without a sink; a headless one falls back to NullSink.
  if (!sink) return;
  setAudioOutput(std::move(sink));
}

void closeAudioOutput() { setAudioSink(nullptr); }

std::uint64_t audioUnderruns() {
  auto* device = dynamic_cast<DeviceSink*>(audioSink());
  return device ? device->underruns() : 0;
}

}  // namespace pc
