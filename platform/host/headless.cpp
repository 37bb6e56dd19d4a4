// The headless host: the input script in virtual time, captures to PNG.
#include "platform/host/headless.h"

#include <memory>

#include "platform/host/audio_output.h"
#include "platform/sound/audio.h"
#include "platform/host/host.h"
#include "platform/host/output_file.h"
#include "platform/host/recorder.h"
#include "platform/host/replay_check.h"
#include "platform/host/script_player.h"
#include "platform/host/sdl_keymap.h"
#include "platform/host/video_module.h"
#include "platform/board/machine.h"
#include "platform/input/pointer.h"
#include "platform/dos/process.h"

namespace pc {
namespace {

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(ScriptPlayer player) : player_(std::move(player)) {}
  void refresh() override {
    if (video_) video_->refresh();  // the screen before this refresh's input, as its captures see it
    player_.refresh();
  }
  void render(VideoOutput* video) { video_ = video; }

 private:
  ScriptPlayer player_;
  VideoOutput* video_ = nullptr;
};

}  // namespace

int runHeadless(const Settings& settings, const std::string& firstProgramId, const std::string& arguments) {
  ScriptReader script = loadScript(settings);
  Settings headless = recordingSettings(settings);
  headless.headless = true;
  RunOutputs outputs(headless);
  Recording recording(headless);
  powerOnWithHost(headless);
  if (headless.locks >= 0) syncLockStates((headless.locks & 1) != 0, (headless.locks & 2) != 0);
  setPointerPresent(true);
  HeadlessHost host(ScriptPlayer(std::move(script), headless.screenshotDir));
  AttachedHost attached(&host);
  openAudioOutput();
  recording.start("a headless run");
  std::unique_ptr<VideoOutput> video;
  if (!headless.videoPath.empty()) {
    video = openVideo(headless.videoPath, headless.videoScale);
    video->refresh();  // the first frame: the screen at power on
    host.render(video.get());
  }
  int status = replayVerdict(runFirstProgram(firstProgramId, arguments));
  bool written = recording.finish();
  written = (!video || video->finish()) && written;
  closeAudioOutput();  // the WAV file's last header
  written = outputs.finish() && written;
  // An output asked for and not written in full is a failed run.
  return status == 0 && !written ? 1 : status;
}

}  // namespace pc
