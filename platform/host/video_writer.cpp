#include "platform/host/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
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

// The encoding threads: PC_VIDEO_THREADS when set (1-64), else the CPUs this
// process may run on, at most 16. FFV1's bytes do not depend on it.
int videoThreads() {
  if (const char* asked = std::getenv("PC_VIDEO_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(asked, &end, 10);
    if (end != asked && *end == '\0' && n >= 1 && n <= 64) return static_cast<int>(n);
    hostNote(std::string("PC_VIDEO_THREADS=") + asked + " is not a number from 1 to 64: the video uses every CPU");
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::clamp(n, 1, 16);
}

// A queue between two threads that holds at most `capacity` items: the
// side that runs ahead waits, so memory stays flat.
template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}
  void push(T item) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [&] { return items_.size() < capacity_; });
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
  }
  T pop() {
    std::unique_lock lock(mutex_);
    notEmpty_.wait(lock, [&] { return !items_.empty(); });
    T item = std::move(items_.front());
    items_.pop_front();
    notFull_.notify_one();
    return item;
  }

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable notFull_, notEmpty_;
  std::deque<T> items_;
};

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

FramePtr videoFrame(AVPixelFormat format, int width, int height) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

// Nearest source pixel of each output column and row: output pixel i shows
// source pixel floor((i + 0.5) * source / output).
std::vector<int> nearest(int output, int source) {
  std::vector<int> m(static_cast<std::size_t>(output));
  for (int i = 0; i < output; ++i) m[static_cast<std::size_t>(i)] = static_cast<int>((2LL * i + 1) * source / (2LL * output));
  return m;
}

// Scales the screen's own pixels (one byte or value each) into a plane:
// rows that show the same source row are copies.
template <typename Out, typename Pixel>
void scalePlane(Out* plane, std::ptrdiff_t stride, int width, int height, const std::vector<int>& columns,
                const std::vector<int>& rows, Pixel pixel) {
  int previousSource = -1;
  for (int y = 0; y < height; ++y) {
    Out* out = reinterpret_cast<Out*>(reinterpret_cast<std::uint8_t*>(plane) + y * stride);
    const int source = rows[static_cast<std::size_t>(y)];
    if (source == previousSource) {
      std::memcpy(out, reinterpret_cast<std::uint8_t*>(out) - stride, static_cast<std::size_t>(width) * sizeof(Out));
      continue;
    }
    previousSource = source;
    for (int x = 0; x < width; ++x) out[x] = pixel(source, columns[static_cast<std::size_t>(x)]);
  }
}

// Full-range RGB as limited-range BT.709, as the H.264 stream says; in
// 16.16 fixed point, rounded.
constexpr std::int32_t fixed(double v) { return static_cast<std::int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
inline std::uint8_t lumaOf(int r, int g, int b) {
  constexpr double k = 219.0 / 255.0;
  return static_cast<std::uint8_t>(
      (fixed(0.2126 * k) * r + fixed(0.7152 * k) * g + fixed(0.0722 * k) * b + (16 << 16) + (1 << 15)) >> 16);
}
inline int blueDifference(int r, int g, int b) {  // Cb * 65536
  constexpr double k = 224.0 / 255.0;
  return fixed(-0.2126 / 1.8556 * k) * r + fixed(-0.7152 / 1.8556 * k) * g + fixed(0.5 * k) * b;
}
inline int redDifference(int r, int g, int b) {  // Cr * 65536
  constexpr double k = 224.0 / 255.0;
  return fixed(0.5 * k) * r + fixed(-0.7152 / 1.5748 * k) * g + fixed(-0.0722 / 1.5748 * k) * b;
}
inline std::uint8_t chromaOf(std::int32_t sumOfFour) {  // four differences * 65536, averaged, offset
  return static_cast<std::uint8_t>(std::clamp(((sumOfFour + (2 << 16)) >> 18) + 128, 16, 240));
}

constexpr long kEncoderPixels = 8L * 1280 * 960;  // FFV1 encoders' pixels at once

bool sameState(const ScreenState& a, const ScreenState& b) {
  return a.mode == b.mode && a.framebuffer == b.framebuffer && a.palette == b.palette && a.textCells == b.textCells &&
         a.textColour == b.textColour && a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn;
}

}  // namespace

// The run's frames go from the PC (refresh, write) through a bounded queue
// to a writer thread, which encodes the sound and writes the container.
// Screens that changed are scaled (and, for FFV1, encoded) by workers, each
// with its own encoder: FFV1's frames are all key frames, each encoded the
// same whichever encoder takes it, so the file does not depend on how many
// there are. A screen shown again repeats the last frame: the same packet
// once more (FFV1), the same picture to the encoder (H.264).
struct VideoRecorder::Encoder : AudioSink {
  std::string path;
  // Written beside the final name, which it takes when whole.
  std::shared_ptr<OutputFile> file;
  AVIOContext* io = nullptr;
  bool lossless = false;
  int width = 0, height = 0;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;  // H.264 only: FFV1's are the workers'
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  std::int64_t framesWritten = 0;
  std::uint64_t firstRefresh = 0;
  std::vector<std::int16_t> pending;  // interleaved stereo, not yet a whole audio frame
  std::int64_t samplesWritten = 0;
  bool headerWritten = false;
  bool finished = false;
  std::vector<int> columns320, columns640, rows;
  int threads = 1;
  int sliceThreads = 1;  // each FFV1 encoder's

  std::mutex errorMutex;
  std::string error;  // the first failure; later writes are dropped
  std::atomic<bool> failed{false};

  // What the PC side saw last.
  std::unique_ptr<ScreenState> lastState;
  std::shared_ptr<const Image> lastImage;
  std::int64_t framesQueued = 0;
  std::int64_t screensQueued = 0;

  // A changed screen, to a worker; what it gives back.
  struct Job {
    std::int64_t number = -1;  // -1: no more
    std::shared_ptr<const Image> image;
  };
  struct Result {
    PacketPtr packet;  // FFV1
    FramePtr picture;  // H.264's input
  };
  struct Worker {
    BoundedQueue<Job> jobs{2};
    BoundedQueue<Result> results{2};
    AVCodecContext* codec = nullptr;  // its FFV1 encoder
    FramePtr picture;                 // FFV1's input, drawn again each time
    PacketPtr packet;                 // what its encoder gives
    std::vector<FramePtr> pictures;   // H.264's, each used again once free
    std::vector<std::uint8_t> luma;   // the screen's own pixels as YUV
    std::vector<std::int32_t> blue, red;
    std::thread thread;
  };
  std::vector<std::unique_ptr<Worker>> workers;

  // What the writer thread takes, in the PC's order.
  struct Item {
    enum Kind { newScreen, sameScreen, soundBlock, lastItem } kind = lastItem;
    std::vector<std::int16_t> samples;
  };
  BoundedQueue<Item> items{256};
  std::thread writer;
  std::int64_t screensWritten = 0;
  PacketPtr lastPacket;  // FFV1: the frame shown last
  FramePtr lastPicture;  // H.264: the same

  void fail(const std::string& what, int code) {
    std::lock_guard lock(errorMutex);
    if (error.empty()) error = what + (code < 0 ? ": " + averror(code) : "");
    failed = true;
  }
  std::string firstError() {
    std::lock_guard lock(errorMutex);
    return error;
  }

  [[noreturn]] void refuse(const std::string& what, int code = 0) {
    fail(what, code);
    throw HostError("cannot write the video " + path + ": " + firstError(), 2);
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

  using Configure = void (*)(Encoder&, AVCodecContext*);
  AVCodecContext* startCodec(const char* name, Configure configure) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) refuse(std::string("FFmpeg has no ") + name + " encoder");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) refuse("out of memory");
    configure(*this, context);
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int code = avcodec_open2(context, codec, nullptr); code < 0) {
      avcodec_free_context(&context);
      refuse(std::string("cannot start the ") + name + " encoder", code);
    }
    return context;
  }
  AVStream* addStream(AVCodecContext* context) {
    AVStream* stream = avformat_new_stream(format, nullptr);
    if (!stream) refuse("out of memory");
    stream->time_base = context->time_base;
    if (int code = avcodec_parameters_from_context(stream->codecpar, context); code < 0) refuse("codec", code);
    return stream;
  }

  static void configureVideo(Encoder& e, AVCodecContext* c) {
    c->width = e.width;
    c->height = e.height;
    c->time_base = AVRational{1, kRefreshRate};
    c->framerate = AVRational{kRefreshRate, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    if (e.lossless) {
      c->pix_fmt = AV_PIX_FMT_BGR0;
      c->level = 3;  // slices, so that a player's threads share a frame
      c->slices = 16;
      c->gop_size = 1;
      c->thread_count = e.sliceThreads;
    } else {
      c->pix_fmt = AV_PIX_FMT_YUV420P;
      c->colorspace = AVCOL_SPC_BT709;
      c->color_primaries = AVCOL_PRI_BT709;
      c->color_trc = AVCOL_TRC_BT709;
      c->color_range = AVCOL_RANGE_MPEG;
      c->gop_size = 2 * kRefreshRate;
      c->thread_count = e.threads;
      av_opt_set(c->priv_data, "preset", "veryfast", 0);
      av_opt_set(c->priv_data, "crf", "18", 0);
    }
  }

  void open(std::shared_ptr<OutputFile> into, int scale) {
    file = std::move(into);
    path = file->path();
    lossless = videoFormatOf(path) == VideoFormat::mkv;
    width = 320 * scale;
    height = 240 * scale;
    threads = videoThreads();
    if (int code = avformat_alloc_output_context2(&format, nullptr, lossless ? "matroska" : "mp4", path.c_str());
        code < 0) {
      refuse("no container", code);
    }
    // FFV1: an encoder for each worker, all alike, each with threads of
    // its own for the frame's slices (an encoder holds about 160 bytes a
    // pixel, 200 MB at 1280x960, so there are at most eight of that size
    // and fewer of a larger); H.264: one, with its own threads, and up to
    // three workers that make its pictures.
    const int encoders = static_cast<int>(std::clamp(kEncoderPixels / (static_cast<long>(width) * height), 1L, 8L));
    const int workerCount = std::min(threads, lossless ? encoders : 3);
    sliceThreads = (threads + workerCount - 1) / workerCount;
    for (int i = 0; i < workerCount; ++i) {
      auto worker = std::make_unique<Worker>();
      if (lossless) {
        worker->codec = startCodec("ffv1", &Encoder::configureVideo);
        worker->picture = videoFrame(AV_PIX_FMT_BGR0, width, height);
        worker->packet.reset(av_packet_alloc());
        if (!worker->picture || !worker->packet) refuse("out of memory");
      }
      workers.push_back(std::move(worker));
    }
    if (!lossless) video = startCodec("libx264", &Encoder::configureVideo);
    videoStream = addStream(lossless ? workers.front()->codec : video);
    videoStream->avg_frame_rate = AVRational{kRefreshRate, 1};
    videoStream->r_frame_rate = AVRational{kRefreshRate, 1};
    audio = startCodec(lossless ? "flac" : "aac", [](Encoder& e, AVCodecContext* c) {
      c->sample_rate = kAudioRate;
      c->time_base = AVRational{1, kAudioRate};
      av_channel_layout_default(&c->ch_layout, 2);
      c->sample_fmt = e.lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
      if (!e.lossless) c->bit_rate = 192000;
    });
    audioStream = addStream(audio);
    // The container's bytes go through the output file's own writes.
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) refuse("out of memory");
    io = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &Encoder::writePacket, &Encoder::seekTo);
    if (!io) {
      av_free(buffer);
      refuse("out of memory");
    }
    format->pb = io;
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

    sound = av_frame_alloc();
    packet = av_packet_alloc();
    if (!sound || !packet) refuse("out of memory");
    columns320 = nearest(width, 320);
    columns640 = nearest(width, 640);
    rows = nearest(height, kScreenHeight);
    for (auto& worker : workers) worker->thread = std::thread([this, w = worker.get()] { work(*w); });
    writer = std::thread([this] { writeAll(); });
    firstRefresh = refreshCount();
    setAudioTap(this);
  }

  // --- the workers ---

  // The screen scaled into BGR0.
  void drawBgr(const Image& image, AVFrame* frame) const {
    const std::vector<int>& columns = image.width == 640 ? columns640 : columns320;
    const std::uint8_t* rgb = image.rgb.data();
    const std::size_t w = static_cast<std::size_t>(image.width);
    scalePlane(reinterpret_cast<std::uint32_t*>(frame->data[0]), frame->linesize[0], width, height, columns, rows,
               [&](int y, int x) {
                 const std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 3;
                 return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
               });
  }

  // The screen straight to YUV 4:2:0 at the video's size: each chroma
  // sample the mean of the four pixels it covers.
  void drawYuv(Worker& worker, const Image& image, AVFrame* frame) const {
    const std::vector<int>& columns = image.width == 640 ? columns640 : columns320;
    const std::size_t w = static_cast<std::size_t>(image.width);
    const std::size_t pixels = w * static_cast<std::size_t>(image.height);
    worker.luma.resize(pixels);
    worker.blue.resize(pixels);
    worker.red.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      const int r = image.rgb[3 * i], g = image.rgb[3 * i + 1], b = image.rgb[3 * i + 2];
      worker.luma[i] = lumaOf(r, g, b);
      worker.blue[i] = blueDifference(r, g, b);
      worker.red[i] = redDifference(r, g, b);
    }
    const std::uint8_t* luma = worker.luma.data();
    scalePlane(frame->data[0], frame->linesize[0], width, height, columns, rows,
               [&](int y, int x) { return luma[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]; });
    for (int plane = 1; plane <= 2; ++plane) {
      const std::int32_t* difference = plane == 1 ? worker.blue.data() : worker.red.data();
      const std::ptrdiff_t stride = frame->linesize[plane];
      int previousTop = -1, previousBottom = -1;
      for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* out = frame->data[plane] + y * stride;
        const int topRow = rows[static_cast<std::size_t>(2 * y)], bottomRow = rows[static_cast<std::size_t>(2 * y + 1)];
        if (topRow == previousTop && bottomRow == previousBottom) {
          std::memcpy(out, out - stride, static_cast<std::size_t>(width / 2));
          continue;
        }
        previousTop = topRow;
        previousBottom = bottomRow;
        const std::int32_t* top = difference + static_cast<std::size_t>(topRow) * w;
        const std::int32_t* bottom = difference + static_cast<std::size_t>(bottomRow) * w;
        for (int x = 0; x < width / 2; ++x) {
          const auto left = static_cast<std::size_t>(columns[static_cast<std::size_t>(2 * x)]);
          const auto right = static_cast<std::size_t>(columns[static_cast<std::size_t>(2 * x + 1)]);
          out[x] = chromaOf(top[left] + top[right] + bottom[left] + bottom[right]);
        }
      }
    }
  }

  // A picture of the worker's own that neither the writer nor the encoder
  // still holds, as a new reference; nullptr when out of memory.
  FramePtr freePicture(Worker& worker) const {
    AVFrame* free = nullptr;
    for (FramePtr& picture : worker.pictures) {
      if (av_frame_is_writable(picture.get())) free = picture.get();
    }
    if (!free) {
      FramePtr picture = videoFrame(AV_PIX_FMT_YUV420P, width, height);
      if (!picture) return nullptr;
      free = picture.get();
      worker.pictures.push_back(std::move(picture));
    }
    FramePtr reference(av_frame_alloc());
    if (!reference || av_frame_ref(reference.get(), free) < 0) return nullptr;
    return reference;
  }

  // A picture for H.264, a packet of FFV1; neither after a failure.
  Result prepare(Worker& worker, const Job& job) {
    Result result;
    if (!lossless) {
      result.picture = freePicture(worker);
      if (result.picture) drawYuv(worker, *job.image, result.picture.get());
      else fail("out of memory", 0);
      return result;
    }
    AVFrame* picture = worker.picture.get();
    PacketPtr out(av_packet_alloc());
    if (!out || av_frame_make_writable(picture) < 0) {
      fail("out of memory", 0);
      return result;
    }
    drawBgr(*job.image, picture);
    picture->pts = job.number;
    int code = avcodec_send_frame(worker.codec, picture);
    if (code >= 0) code = avcodec_receive_packet(worker.codec, worker.packet.get());
    if (code < 0) {
      fail("encoding", code);
      return result;
    }
    // The encoder's packet is the size of the worst frame: a copy of what
    // it holds is what waits for the writer.
    if (av_new_packet(out.get(), worker.packet->size) < 0 || av_packet_copy_props(out.get(), worker.packet.get()) < 0) {
      av_packet_unref(worker.packet.get());
      fail("out of memory", 0);
      return result;
    }
    std::memcpy(out->data, worker.packet->data, static_cast<std::size_t>(worker.packet->size));
    av_packet_unref(worker.packet.get());
    result.packet = std::move(out);
    return result;
  }

  void work(Worker& worker) {
    for (;;) {
      Job job = worker.jobs.pop();
      if (job.number < 0) return;
      Result result;
      if (!failed) {
        try {
          result = prepare(worker, job);
        } catch (const std::bad_alloc&) {
          fail("out of memory", 0);
        }
      }
      worker.results.push(std::move(result));
    }
  }

  // --- the writer thread ---

  // Writes a packet of `codec`'s into its stream.
  void writeOut(AVPacket* p, AVCodecContext* codec, AVStream* stream) {
    av_packet_rescale_ts(p, codec->time_base, stream->time_base);
    p->stream_index = stream->index;
    if (int code = av_interleaved_write_frame(format, p); code < 0) fail("writing", code);
  }

  // Sends a frame (nullptr: the end) and writes the packets that come out.
  void encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    if (failed) return;
    if (int code = avcodec_send_frame(codec, frame); code < 0) return fail("encoding", code);
    for (;;) {
      int code = avcodec_receive_packet(codec, packet);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
      if (code < 0) return fail("encoding", code);
      // A frame lasts one refresh: a fragment's last one has no next to
      // tell its length.
      if (packet->duration == 0 && codec == video) packet->duration = 1;
      writeOut(packet, codec, stream);
      if (failed) return;
    }
  }

  // The frame of the next refresh: a new screen's or the last one again.
  void writeFrame(bool newScreen) {
    if (newScreen) {
      Worker& worker = *workers[static_cast<std::size_t>(screensWritten++ % static_cast<std::int64_t>(workers.size()))];
      Result result = worker.results.pop();
      if (lossless) lastPacket = std::move(result.packet);
      else lastPicture = std::move(result.picture);
    }
    if (failed) return;
    const std::int64_t pts = framesWritten++;
    if (!lossless) {
      lastPicture->pts = pts;
      return encode(video, videoStream, lastPicture.get());
    }
    if (av_packet_ref(packet, lastPacket.get()) < 0) return fail("out of memory", 0);
    packet->pts = packet->dts = pts;
    packet->duration = 1;
    writeOut(packet, workers.front()->codec, videoStream);
    av_packet_unref(packet);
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

  void writeSound(const std::vector<std::int16_t>& samples) {
    if (failed) return;
    pending.insert(pending.end(), samples.begin(), samples.end());
    const int size = audio->frame_size > 0 ? audio->frame_size : 4096;
    while (static_cast<int>(pending.size() / 2) >= size && !failed) writeAudioFrame(size);
  }

  void writeEnd() {
    if (!pending.empty() && !failed) {
      int frames = static_cast<int>(pending.size() / 2);
      // An encoder without short last frames gets silence to fill it.
      if (!(audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) && audio->frame_size > frames) {
        pending.resize(static_cast<std::size_t>(audio->frame_size) * 2, 0);
        frames = audio->frame_size;
      }
      writeAudioFrame(frames);
    }
    if (video) encode(video, videoStream, nullptr);
    encode(audio, audioStream, nullptr);
    if (int code = av_write_trailer(format); code < 0) fail("finishing", code);
  }

  void writeAll() {
    for (;;) {
      Item item = items.pop();
      try {
        switch (item.kind) {
          case Item::newScreen: writeFrame(true); break;
          case Item::sameScreen: writeFrame(false); break;
          case Item::soundBlock: writeSound(item.samples); break;
          case Item::lastItem: return writeEnd();
        }
      } catch (const std::bad_alloc&) {
        fail("out of memory", 0);
      }
    }
  }

  // --- the PC's side ---

  void refresh() {
    if (finished) return;
    const std::int64_t due = static_cast<std::int64_t>(refreshCount() - firstRefresh);
    if (framesQueued > due) return;
    // The same screen state shows the same picture: nothing to draw. A
    // changed state may still show the same (an unused palette entry).
    const ScreenState& screen = screenState();
    bool same = lastState && sameState(*lastState, screen);
    if (!same) {
      if (!lastState) lastState = std::make_unique<ScreenState>();
      *lastState = screen;
      auto image = std::make_shared<Image>(renderScreen(screen));
      same = lastImage && image->width == lastImage->width && image->rgb == lastImage->rgb;
      if (!same) lastImage = std::move(image);
    }
    if (!same) {
      Worker& worker = *workers[static_cast<std::size_t>(screensQueued % static_cast<std::int64_t>(workers.size()))];
      worker.jobs.push(Job{screensQueued++, lastImage});
    }
    items.push(Item{same ? Item::sameScreen : Item::newScreen, {}});
    // A skipped refresh repeats the screen.
    for (++framesQueued; framesQueued <= due; ++framesQueued) items.push(Item{Item::sameScreen, {}});
  }

  void write(const std::int16_t* interleavedStereo, int frames) override {
    if (finished || failed) return;
    items.push(Item{Item::soundBlock, std::vector<std::int16_t>(interleavedStereo, interleavedStereo + 2 * frames)});
  }

  void stopThreads() {
    if (writer.joinable()) {
      items.push(Item{Item::lastItem, {}});
      writer.join();
    }
    for (auto& worker : workers) {
      if (!worker->thread.joinable()) continue;
      worker->jobs.push(Job{});
      worker->thread.join();
    }
  }

  bool finish(bool say) {
    if (finished) return firstError().empty();
    finished = true;
    setAudioTap(nullptr);
    stopThreads();
    if (io) {
      avio_flush(io);
      if (io->error < 0) fail("writing", io->error);
    }
    // A failure of the encoder's own leaves the file beside the final name
    // too; a failed write already said so.
    const std::string failure = firstError();
    if (!failure.empty() && !file->failed()) file->fail(failure);
    if (!file->commit(say)) fail(file->failed() ? "it stopped at a failed write" : "it could not be put in place", 0);
    return firstError().empty();
  }

  ~Encoder() override {
    setAudioTap(nullptr);
    stopThreads();
    for (auto& worker : workers) avcodec_free_context(&worker->codec);
    lastPacket.reset();
    lastPicture.reset();
    av_packet_free(&packet);
    av_frame_free(&sound);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (io) {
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

bool VideoRecorder::finish(bool say) { return encoder_->finish(say); }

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
