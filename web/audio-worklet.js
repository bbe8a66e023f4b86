// The card's output in the audio thread: unsigned 8-bit PCM, interleaved as
// the card plays it, at the context's rate (the card's own). Chunks arrive
// from the page in order; when none is there the output is silence. The page
// reads how far the sound has got from the context's own clock, so the only
// message back is the count of frames filled with silence since the sound
// began (the queue ran dry), when it grows.
class MelovraCard extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.channels = options.processorOptions.channels;
    this.chunks = [];
    this.offset = 0;    // bytes of chunks[0] already played
    this.started = false;
    this.starved = 0;   // frames of silence after the first sound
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
      if (this.offset >= chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i > 0) this.started = true;
    if (this.started && i < frames) {
      this.starved += frames - i;
      this.port.postMessage(this.starved);
    }
    return true;
  }
}

registerProcessor('melovra-card', MelovraCard);
