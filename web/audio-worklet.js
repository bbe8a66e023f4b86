// The card's output in the audio thread: unsigned 8-bit PCM, interleaved as
// the card plays it, at the context's rate (the card's own). Chunks arrive
// from the page in order; when none is there the output is silence. Every
// report_quanta quanta it tells the page how many frames it has played, which
// is the clock the program is paced by, and how many frames it had to fill
// with silence since the sound began (an underrun: the page fell behind).
const report_quanta = 4;

class MelovraCard extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.channels = options.processorOptions.channels;
    this.chunks = [];
    this.offset = 0;    // bytes of chunks[0] already played
    this.played = 0;    // frames played in all
    this.starved = 0;   // frames of silence after the first sound
    this.quanta = 0;
    this.port.onmessage = (e) => this.chunks.push(e.data);
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const frames = out[0].length;
    let i = 0;
    for (; i < frames; ++i) {
      const chunk = this.chunks[0];
      if (!chunk) break;
      for (let c = 0; c < out.length; ++c) {
        out[c][i] = (chunk[this.offset + (this.channels === 2 ? c : 0)] - 128) / 128;
      }
      this.offset += this.channels;
      ++this.played;
      if (this.offset >= chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (this.played > 0) this.starved += frames - i;
    if (++this.quanta === report_quanta) {
      this.quanta = 0;
      this.port.postMessage([this.played, this.starved]);
    }
    return true;
  }
}

registerProcessor('melovra-card', MelovraCard);
