/*
 * Encodes the PC's screen and sound into one file through FFmpeg: FFV1 and FLAC in Matroska for an
 * mkv name, otherwise H.264 and AAC in a fragmented MP4. Pictures are pulled from the screen at
 * each refresh, while sound is pushed in through the audio tap; both end in the same encode step,
 * which feeds one muxer. Picture time counts refreshes and sound time counts samples, so neither
 * depends on the wall clock. The first error is kept and stops further encoding. Finishing drains
 * both encoders before the trailer is written and the file is committed.
 */
#include "platform/host/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/host/output_file.h"
#include "platform/host/run.h"
#include "platform/host/screen_image.h"
#include "platform/screen/video.h"
#include "platform/settings.h"
#include "platform/sound/audio.h"
#include "platform/vtime.h"
#include "platform/notes.h"

namespace pc {
namespace {

std::string averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// hardware_concurrency() may return 0 when the count is unknown, which the clamp turns into 1; a
// 32-thread host gets 8.
int encoderThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 8u));
}

}  // namespace

// Owns the FFmpeg objects behind VideoRecorder. The pointers start null and are filled in by
// open(), so the destructor can clean up after an opening that stopped halfway. Being an AudioSink
// lets it receive sound through write().
struct VideoRecorder::Encoder : AudioSink {
  std::string path;
  // Written beside the final name, which it takes when whole.
  std::shared_ptr<OutputFile> file;
  AVIOContext* io = nullptr;
  bool lossless = false;
  int width = 0, height = 0;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;  // what the encoder takes
  AVFrame* rgb = nullptr;      // the scaled screen, BGR0
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* convert = nullptr;
  // Doubles as the timestamp of the next picture, in refreshes since firstRefresh.
  std::int64_t framesWritten = 0;
  std::uint64_t firstRefresh = 0;
  std::vector<std::int16_t> pending;  // interleaved stereo, not yet a whole audio frame
  // Counted per channel, so a stereo pair is one; it is the timestamp of the next audio frame.
  std::int64_t samplesWritten = 0;
  std::string error;  // the first failure; later writes are dropped
  bool headerWritten = false;
  bool finished = false;
  // Nearest source pixel of each output column (per source width) and row.
  std::vector<int> columns320, columns640, rows;
  std::vector<std::uint8_t> lastFrame;  // the screen of the last frame made
  int lastWidth = 0;

  // Keeps only the first message, since later failures tend to follow from it. A code of 0 means
  // there is no FFmpeg error text to add.
  void fail(const std::string& what, int code) {
    if (error.empty()) error = what + (code < 0 ? ": " + averror(code) : "");
  }

  // For failures while opening: records the reason and throws, leaving what was already stored in
  // the members to the destructor.
  [[noreturn]] void refuse(const std::string& what, int code = 0) {
    fail(what, code);
    throw HostError("cannot write the video " + path + ": " + error, 2);
  }

  // FFmpeg's write callback, with the Encoder as opaque. A write counts as whole or failed, never
  // partial; the EIO stays in io->error, where finish() looks for it.
  static int writePacket(void* opaque, std::uint8_t* data, int size) {
    OutputFile& output = *static_cast<Encoder*>(opaque)->file;
    return output.writeSeeking(data, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
  }
  static std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
    OutputFile& output = *static_cast<Encoder*>(opaque)->file;
    // AVSEEK_SIZE is a question about the length and must not move the position. AVSEEK_FORCE is
    // only a hint, so it is masked off to leave a plain whence for the file.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(output.size());
    return output.seek(offset, whence & ~AVSEEK_FORCE);
  }

  // Order matters: the settings must be in place before avcodec_open2, and the stream's parameters
  // are copied after it because opening fills in the codec's header data. The container must
  // already exist, as its flags are read and the stream is added to it.
  AVCodecContext* openCodec(const char* name, AVStream*& stream, void (*configure)(Encoder&, AVCodecContext*)) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) refuse(std::string("FFmpeg has no ") + name + " encoder");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) refuse("out of memory");
    configure(*this, context);
    // Such containers store the codec headers once, outside the packets; the encoder has to know
    // before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int code = avcodec_open2(context, codec, nullptr); code < 0) {
      avcodec_free_context(&context);
      refuse(std::string("cannot start the ") + name + " encoder", code);
    }
    stream = avformat_new_stream(format, nullptr);
    if (!stream) refuse("out of memory");
    // Only a proposal: writing the container header may change the stream's time base, which is
    // why encode() rescales each packet.
    stream->time_base = context->time_base;
    if (int code = avcodec_parameters_from_context(stream->codecpar, context); code < 0) refuse("codec", code);
    return context;
  }

  // Builds in dependency order: container, encoders with their streams, byte output, header, then
  // frames and scaling maps. The audio tap comes last so that write() never meets a half-built
  // encoder.
  void open(std::shared_ptr<OutputFile> into, int scale) {
    file = std::move(into);
    path = file->path();
    lossless = videoFormatOf(path) == VideoFormat::mkv;
    // A 4:3 picture with square pixels; scale 3 gives 960 by 720. Both sides are even at any whole
    // scale, as the halved colour planes of YUV420P need.
    width = 320 * scale;
    height = 240 * scale;
    if (int code = avformat_alloc_output_context2(&format, nullptr, lossless ? "matroska" : "mp4", path.c_str());
        code < 0) {
      refuse("no container", code);
    }
    video = openCodec(lossless ? "ffv1" : "libx264", videoStream, [](Encoder& e, AVCodecContext* c) {
      c->width = e.width;
      c->height = e.height;
      // One tick is one refresh, so a picture's timestamp is simply its frame number.
      c->time_base = AVRational{1, kRefreshRate};
      c->framerate = AVRational{kRefreshRate, 1};
      c->sample_aspect_ratio = AVRational{1, 1};
      c->thread_count = encoderThreads();
      if (e.lossless) {
        c->pix_fmt = AV_PIX_FMT_BGR0;
        c->level = 3;  // slices, so that threads share a frame
        c->slices = 16;
        // Makes each lossless frame a key frame, decodable without its neighbours.
        c->gop_size = 1;
      } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
        // A key frame at least every two seconds. Fragments start at key frames, so this also
        // bounds how much an interrupted run can lose.
        c->gop_size = 2 * kRefreshRate;
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "crf", "18", 0);
      }
    });
    videoStream->avg_frame_rate = AVRational{kRefreshRate, 1};
    videoStream->r_frame_rate = AVRational{kRefreshRate, 1};
    audio = openCodec(lossless ? "flac" : "aac", audioStream, [](Encoder& e, AVCodecContext* c) {
      c->sample_rate = kAudioRate;
      c->time_base = AVRational{1, kAudioRate};
      av_channel_layout_default(&c->ch_layout, 2);
      // writeAudioFrame() relies on this choice: S16 is interleaved in one plane, FLTP has a plane
      // of floats per channel.
      c->sample_fmt = e.lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
      if (!e.lossless) c->bit_rate = 192000;
    });
    // The container's bytes go through the output file's own writes.
    constexpr int kBufferSize = 1 << 16;
    // Must come from av_malloc, because FFmpeg may free this buffer and put another in its place.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) refuse("out of memory");
    io = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &Encoder::writePacket, &Encoder::seekTo);
    if (!io) {
      av_free(buffer);
      refuse("out of memory");
    }
    format->pb = io;
    // The flush flag hands bytes to writePacket() after each packet instead of waiting for the 64
    // KiB buffer to fill.
    format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    // An mp4 in fragments, each whole from a key frame on: a run killed
    // mid-render leaves a file that plays up to its last fragment. The
    // index waits for the first fragment, so that it can give the frames'
    // reordering delay and picture and sound start together.
    AVDictionary* options = nullptr;
    if (!lossless) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    const int started = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (started < 0) refuse("cannot start it", started);
    headerWritten = true;

    picture = av_frame_alloc();
    rgb = av_frame_alloc();
    sound = av_frame_alloc();
    packet = av_packet_alloc();
    if (!picture || !rgb || !sound || !packet) refuse("out of memory");
    rgb->format = AV_PIX_FMT_BGR0;
    rgb->width = width;
    rgb->height = height;
    if (av_frame_get_buffer(rgb, 0) < 0) refuse("out of memory");
    if (!lossless) {
      picture->format = AV_PIX_FMT_YUV420P;
      picture->width = width;
      picture->height = height;
      if (av_frame_get_buffer(picture, 0) < 0) refuse("out of memory");
      // Input and output sizes are equal, so this converts colour only; the lossless path leaves
      // convert null, which writeFrame() uses to tell the two apart.
      convert = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P, SWS_POINT,
                               nullptr, nullptr, nullptr);
      if (!convert) refuse("no colour conversion");
      // Full-range RGB in, limited-range BT.709 out, as the stream says.
      const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
      sws_setColorspaceDetails(convert, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    }
    // Pixel centres: output pixel i shows source pixel floor((i + 0.5) * source / output).
    auto map = [](int output, int source) {
      std::vector<int> m(static_cast<std::size_t>(output));
      // From 320 to 960, i = 2 gives 5 * 320 / 1920 = 0 and i = 3 gives 7 * 320 / 1920 = 1, so
      // each source pixel is three wide. From 640 down to 320, i = 0 and 1 pick columns 1 and 3.
      for (int i = 0; i < output; ++i) m[static_cast<std::size_t>(i)] = static_cast<int>((2LL * i + 1) * source / (2LL * output));
      return m;
    };
    columns320 = map(width, 320);
    columns640 = map(width, 640);
    rows = map(height, kScreenHeight);
    // Refresh zero of the video: a refresh() call at this same count already has one frame due.
    firstRefresh = refreshCount();
    setAudioTap(this);
  }

  // Sends a frame (nullptr: the end) and writes the packets that come out.
  void encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    // After a failure nothing more reaches the encoders or the muxer.
    if (!error.empty()) return;
    if (int code = avcodec_send_frame(codec, frame); code < 0) return fail("encoding", code);
    // One frame in may give no packet, one or several. EAGAIN means the encoder wants more input,
    // and EOF that it is empty after the null frame.
    for (;;) {
      int code = avcodec_receive_packet(codec, packet);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
      if (code < 0) return fail("encoding", code);
      // A frame lasts one refresh: a fragment's last one has no next to
      // tell its length.
      if (packet->duration == 0 && codec == video) packet->duration = 1;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, so the same one serves
      // the next round. It may hold packets back to order picture and sound by time.
      code = av_interleaved_write_frame(format, packet);
      if (code < 0) return fail("writing", code);
    }
  }

  // The screen as shown, scaled into the BGR0 frame; the same screen as last
  // time is left as it is.
  void scaleScreen() {
    Image image = renderScreen(screenState());
    // Skipping the drawing relies on rgb still holding the last picture; av_frame_make_writable()
    // in refresh() keeps the content even when it has to copy. The width is compared too, as it
    // decides how the bytes are read.
    if (image.width == lastWidth && image.rgb == lastFrame) return;
    const std::vector<int>& columns = image.width == 640 ? columns640 : columns320;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    int previousSource = -1;
    for (int y = 0; y < height; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0]);
      const int source = rows[static_cast<std::size_t>(y)];
      if (source == previousSource) {
        // Neighbouring output rows often share a source row, and then the row above is copied.
        // linesize is in bytes and out points to 32-bit pixels, hence the division by 4.
        // previousSource starts at -1, so row 0 is always drawn.
        std::memcpy(out, out - rgb->linesize[0] / 4, static_cast<std::size_t>(width) * 4);
        continue;
      }
      previousSource = source;
      const std::uint8_t* line = &image.rgb[static_cast<std::size_t>(source) * image.width * 3];
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = line + columns[static_cast<std::size_t>(x)] * 3;
        // Packs R, G, B as 0x00RRGGBB, which a little-endian host stores as B, G, R, 0, the BGR0
        // order. Pure red becomes 0x00FF0000.
        out[x] = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
      }
    }
    lastWidth = image.width;
    lastFrame = std::move(image.rgb);
  }

  void writeFrame() {
    AVFrame* frame = rgb;
    if (convert) {
      // The encoder may still refer to the last picture's buffer, so it must not be overwritten in
      // place.
      if (av_frame_make_writable(picture) < 0) return fail("out of memory", 0);
      sws_scale(convert, rgb->data, rgb->linesize, 0, height, picture->data, picture->linesize);
      frame = picture;
    }
    frame->pts = framesWritten++;
    encode(video, videoStream, frame);
  }

  void refresh() {
    if (finished) return;
    // Opened at refresh 100 and called at 103 with one frame written, due is 3 and frames 1, 2 and
    // 3 are written. A second call at 103 finds 4 > 3 and returns.
    const std::int64_t due = static_cast<std::int64_t>(refreshCount() - firstRefresh);
    if (framesWritten > due) return;
    // The encoder may still hold the last frame: a copy of it is drawn on.
    if (av_frame_make_writable(rgb) < 0) return fail("out of memory", 0);
    scaleScreen();
    while (framesWritten <= due && error.empty()) writeFrame();  // a skipped refresh repeats the screen
  }

  // Encodes the first `frames` stereo pairs of pending and removes them; the caller makes sure
  // that many are there.
  void writeAudioFrame(int frames) {
    sound->format = audio->sample_fmt;
    sound->sample_rate = kAudioRate;
    sound->nb_samples = frames;
    av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    if (av_frame_get_buffer(sound, 0) < 0) return fail("out of memory", 0);
    const std::int16_t* in = pending.data();
    if (lossless) {
      // Four bytes per pair: two channels of 16 bits.
      std::memcpy(sound->data[0], in, static_cast<std::size_t>(frames) * 4);
    } else {
      auto* left = reinterpret_cast<float*>(sound->data[0]);
      auto* right = reinterpret_cast<float*>(sound->data[1]);
      for (int i = 0; i < frames; ++i) {
        // Maps 16-bit samples to -1.0 up to just under 1.0; 16384 becomes 0.5.
        left[i] = static_cast<float>(in[2 * i]) / 32768.0f;
        right[i] = static_cast<float>(in[2 * i + 1]) / 32768.0f;
      }
    }
    sound->pts = samplesWritten;
    samplesWritten += frames;
    encode(audio, audioStream, sound);
    // Drops this side's hold on the buffer so that the next call allocates a new one; the encoder
    // keeps its own reference while it needs the data.
    av_frame_unref(sound);
    pending.erase(pending.begin(), pending.begin() + 2 * frames);
  }

  void write(const std::int16_t* interleavedStereo, int frames) override {
    if (finished || !error.empty()) return;
    pending.insert(pending.end(), interleavedStereo, interleavedStereo + 2 * frames);
    // A frame_size of 0 means the encoder takes any length, so 4096 is used. With a size of 1024,
    // 3000 waiting pairs give two frames and leave 952 for the next call.
    const int size = audio->frame_size > 0 ? audio->frame_size : 4096;
    while (static_cast<int>(pending.size() / 2) >= size && error.empty()) writeAudioFrame(size);
  }

  // The work happens once; later calls just report the same outcome. The tap is removed first so
  // that no sound arrives while the encoders are drained.
  bool finish(bool say) {
    if (finished) return error.empty();
    finished = true;
    setAudioTap(nullptr);
    if (headerWritten) {
      if (!pending.empty()) {
        int frames = static_cast<int>(pending.size() / 2);
        // An encoder without short last frames gets silence to fill it.
        if (!(audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) && audio->frame_size > frames) {
          // With 300 pairs left and a frame size of 1024, pending grows to 2048 values, the added
          // ones zero.
          pending.resize(static_cast<std::size_t>(audio->frame_size) * 2, 0);
          frames = audio->frame_size;
        }
        writeAudioFrame(frames);
      }
      // Encoders hold frames back, so both are drained with a null frame before the trailer closes
      // the container.
      encode(video, videoStream, nullptr);
      encode(audio, audioStream, nullptr);
      if (int code = av_write_trailer(format); code < 0) fail("finishing", code);
    }
    if (io) {
      // Pushes the last buffered bytes into the file before the commit, and picks up a write error
      // that no earlier call returned.
      avio_flush(io);
      if (io->error < 0) fail("writing", io->error);
    }
    // A failure of the encoder's own leaves the file beside the final name
    // too; a failed write already said so.
    if (!error.empty() && !file->failed()) file->fail(error);
    if (!file->commit(say)) fail(file->failed() ? "it stopped at a failed write" : "it could not be put in place", 0);
    return error.empty();
  }

  ~Encoder() override {
    // The tap is shared by the whole program and must not keep pointing at a destroyed object.
    setAudioTap(nullptr);
    sws_freeContext(convert);
    av_packet_free(&packet);
    av_frame_free(&sound);
    av_frame_free(&rgb);
    av_frame_free(&picture);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (io) {
      // Frees the buffer io holds now, which may not be the one open() allocated; freeing the
      // context does not free it.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (format) format->pb = nullptr;
    avformat_free_context(format);
  }
};

// Uses the output already registered for this path if runOutput() has one, and otherwise makes its
// own. If open() throws, this class's destructor does not run, so finish() is not called and
// nothing is committed; only the Encoder is destroyed.
VideoRecorder::VideoRecorder(const std::string& path, int scale) : encoder_(std::make_unique<Encoder>()) {
  av_log_set_level(AV_LOG_ERROR);
  std::shared_ptr<OutputFile> file = runOutput(path);
  if (!file) file = std::make_shared<OutputFile>(path, "the video");
  encoder_->open(std::move(file), scale);
}

VideoRecorder::VideoRecorder(std::unique_ptr<OutputFile> file, int scale) : encoder_(std::make_unique<Encoder>()) {
  av_log_set_level(AV_LOG_ERROR);
  encoder_->open(std::move(file), scale);
}

// Completes a video that was never finished explicitly. The result is lost here, so a caller who
// needs it calls finish() first.
VideoRecorder::~VideoRecorder() { finish(); }

void VideoRecorder::refresh() { encoder_->refresh(); }

bool VideoRecorder::finish(bool say) {
  if (encoder_->finished) return encoder_->error.empty();
  return encoder_->finish(say);
}

// Returns null when no numbered file can be reserved or when opening throws HostError, whose text
// becomes a note. Other exceptions pass to the caller.
std::unique_ptr<VideoRecorder> startNumberedVideo(const std::string& dir, int scale) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty dir means the current directory, which is used as it is; only a named folder is
  // created.
  const fs::path folder = fs::absolute(dir.empty() ? "." : dir, ec).lexically_normal();
  if (!dir.empty()) fs::create_directories(folder, ec);  // the videos folder's own, made on first use
  std::unique_ptr<OutputFile> file = OutputFile::reserveNumbered(folder.string(), "video", "mp4", "the video");
  if (!file) return nullptr;
  // Copied now because the file is moved into the recorder before the note is written.
  const std::string path = file->path();
  try {
    auto video = std::make_unique<VideoRecorder>(std::move(file), scale);
    hostNote("recording video " + path + " (Shift+F12 stops)");
    return video;
  } catch (const HostError& error) {
    hostNote(error.what());
    return nullptr;
  }
}

const std::string& VideoRecorder::path() const { return encoder_->path; }

}  // namespace pc
