// The PC's audio at its own rate: chunks of 16-bit stereo frames from the
// page, played in order. Like the desktop's device queue: an empty queue
// plays silence until a start's worth has come again, a full one drops its
// oldest frames.
const kStartFrames = 2048;
const kQueueFrames = 8192;

class NebulaAudio extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;  // in frames, into chunks[0]
    this.queued = 0;
    this.priming = true;
    this.underruns = 0;
    this.port.onmessage = (event) => {
      const chunk = event.data;
      this.chunks.push(chunk);
      this.queued += chunk.length / 2;
      while (this.queued > kQueueFrames) {
        const first = this.chunks[0];
        const left = first.length / 2 - this.offset;
        const drop = Math.min(left, this.queued - kQueueFrames);
        this.offset += drop;
        this.queued -= drop;
        if (this.offset === first.length / 2) {
          this.chunks.shift();
          this.offset = 0;
        }
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    if (this.priming && this.queued >= kStartFrames) this.priming = false;
    let i = 0;
    while (!this.priming && i < left.length && this.queued > 0) {
      const chunk = this.chunks[0];
      const at = 2 * this.offset;
      left[i] = chunk[at] / 32768;
      right[i] = chunk[at + 1] / 32768;
      ++i;
      ++this.offset;
      --this.queued;
      if (this.offset === chunk.length / 2) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i < left.length) {
      for (; i < left.length; ++i) left[i] = right[i] = 0;
      if (!this.priming) ++this.underruns;
      this.priming = true;
    }
    return true;
  }
}

registerProcessor('nebula-audio', NebulaAudio);
