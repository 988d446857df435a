// The audio output of the web backend: plays the chunks the mixer sends (16-bit stereo at the
// mixing rate, each with the stream frame it starts at) and reports back which stream frame it
// plays next, so that mixing follows what is heard. A chunk that comes too late is never waited
// for (silence), and a queue grown too long loses its oldest chunks, so the delay stays short.

const MOST_QUEUED_FRAMES = 8192;
const REPORT_EVERY_FRAMES = 1024;

class ZevMixerOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const sourceRate = (options.processorOptions && options.processorOptions.sourceRate) || sampleRate;
    this.step = sourceRate / sampleRate;  // source frames per output frame
    this.queue = [];
    this.queued = 0;
    this.offset = 0;    // source frames into the first chunk, with the fraction between two
    this.position = -1;
    this.starved = 0;  // output frames played as silence because no chunk was there
    this.sinceReport = REPORT_EVERY_FRAMES;
    this.port.onmessage = (e) => this.take(e.data.samples, e.data.first);
  }

  take(samples, first) {
    if (this.queue.length === 0) {
      this.offset = 0;
      this.position = first;
    }
    this.queue.push({ samples, first });
    this.queued += samples.length / 2;
    while (this.queued - this.offset > MOST_QUEUED_FRAMES && this.queue.length > 1) this.drop();
  }

  drop() {
    const chunk = this.queue.shift();
    this.queued -= chunk.samples.length / 2;
    this.offset = 0;
    this.position = this.queue.length ? this.queue[0].first : chunk.first + chunk.samples.length / 2;
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    for (let i = 0; i < left.length; i++) {
      if (this.queue.length === 0) {
        left[i] = right[i] = 0;
        if (this.position >= 0) this.starved++;
        continue;
      }
      const samples = this.queue[0].samples;
      const k = Math.floor(this.offset);
      left[i] = samples[2 * k] / 32768;
      right[i] = samples[2 * k + 1] / 32768;
      this.offset += this.step;
      this.position = this.queue[0].first + Math.floor(this.offset);
      if (this.offset >= samples.length / 2) {
        const rest = this.offset - samples.length / 2;
        this.drop();
        this.offset = rest;
      }
    }
    this.sinceReport += left.length;
    if (this.sinceReport >= REPORT_EVERY_FRAMES) {
      this.sinceReport = 0;
      this.port.postMessage({ position: this.position, time: currentTime + left.length / sampleRate,
                              starved: this.starved });
    }
    return true;
  }
}

registerProcessor('zev-mixer-output', ZevMixerOutput);
