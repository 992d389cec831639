// web_audio.js - the browser build's sound on Web Audio, and the one object the page may use.
//
// Linked in front of the module (--pre-js): audio_device_web.cpp and audio_decode_web.cpp reach
// Web Audio only through quilloxWebAudio below; the page reaches it only through Module.quilloxAudio,
// its public part:
//
//   module.quilloxAudio.prepare()  while the page loads: makes the page's audio context, once
//                                  (a browser can take half a second to open one); made without a
//                                  gesture, it stays suspended until unlock().
//   module.quilloxAudio.unlock()   inside the viewer's click (browsers keep sound off until a
//                                  gesture): makes the context if prepare() did not, and asks it
//                                  to run. Every show uses the same context.
//   module.quilloxAudio.resume()   asks a show's context that is not running to run (a tap, a key,
//                                  the page becoming visible); nothing when no show plays sound,
//                                  or while the show holds it (waiting for a picture).
//   module.quilloxAudio.state()    the show's context state ("running", "suspended", ...), or null
//                                  when no show plays sound.
//   module.quilloxAudio.status()   what was heard, for tests and people: {contextState, contextTime,
//                                  musicStarted, musicPieces (buffers the music came in: more than
//                                  one when it played while being rendered), musicLate (pieces that
//                                  came after their time and were cut to keep in step), samplePlays,
//                                  samplePlaying, sampleSeconds, sampleLog, held (the show waits
//                                  for a picture)}; null when no show plays sound.
//   module.quilloxAudio.stop()     silences the show at once from JavaScript alone, for a module
//                                  that can no longer be called; status() is null after it.
//   module.quilloxAudio.frameShownAt(ms)
//                                  before each live frame: when (performance.now() time) the frame
//                                  about to be drawn will be on screen; the music clock then reads
//                                  what the listener hears at that moment, not when it is read.
//   module.quilloxAudio.setOffset(ms)
//                                  the milliseconds the sound chain adds after the browser (a
//                                  Bluetooth headset, a TV): the clock reads that much less, so the
//                                  picture comes as much later; negative for the other way.
//
// The page hands the module a showMessage(caption, text) as the module option quilloxPage, which
// message boxes use (platform_web.cpp); that and the object above are all the two share.
//
// Main thread only.

var quilloxWebAudio = (() => {
  const rate = 44100;
  let context = null;   // the page's, made once; it outlives every show
  let sound = null;     // the show's playback while its sound output is open
  // The frames as Web Audio plays them (floats), by "address:count" of their 16-bit frames: made
  // once per page while it loads, not at every start (for the music it is 6 million samples), and
  // forgotten by address when the frames there change.
  const floats = new Map();
  const convertingFor = new Map();   // key -> its conversion still under way
  // When the next frame will be seen (performance.now() milliseconds), and the sound chain's delay.
  let shownAt = null;
  let chainDelaySeconds = 0;
  // A frame time further than this from now is stale (no frame asked for a while) or mistaken.
  const longestLeadMs = 250;

  // NOTE: the only place an audio context is made: the page's click and the module's start both
  // come here, so they share one context with one set of options.
  function pageContext() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    if (context && context.state !== "closed") return context;
    try {
      context = new Context({sampleRate: rate, latencyHint: "interactive"});
    } catch (error) {
      try {
        context = new Context();
      } catch (again) {
        context = null;   // no sound at all: the module plays silently and says so
      }
    }
    return context;
  }

  function askToRun(audioContext) {
    const asked = audioContext.resume();
    if (asked && asked.catch) asked.catch(() => {});
  }

  function stopNode(node) {
    if (!node) return;
    node.onended = null;
    try {
      node.stop();
    } catch (error) {
      // never started, or already stopped
    }
    node.disconnect();
  }

  function floatBuffer(frames, make) {
    const buffer = make(Math.max(frames.length, 1));
    const out = buffer.getChannelData(0);
    for (let i = 0; i < frames.length; i++) out[i] = frames[i] / 32768;
    return buffer;
  }

  // ---- the module's side ---------------------------------------------------------------------

  function open() {
    const audioContext = pageContext();
    if (!audioContext) return false;
    if (audioContext.state === "suspended") askToRun(audioContext);
    sound = {context: audioContext, music: [], sample: null, musicSources: new Set(), sampleSource: null,
             startTime: 0, musicStarted: false, musicLate: 0, samplePlays: 0, samplePlaying: false, sampleLog: [],
             held: false};
    return true;
  }

  // Made without a context where the browser allows it, so loading need not wait for a click; a
  // second of sound per task, so that a music whose render ends during a show does not hold it up.
  // framesBetween(from, to) reads the 16-bit frames afresh each time: the module's heap may move.
  function keepFloats(key, count, framesBetween) {
    if (typeof AudioBuffer !== "function" || count === 0) return;
    let buffer;
    try {
      buffer = new AudioBuffer({length: count, numberOfChannels: 1, sampleRate: rate});
    } catch (error) {
      return;   // the device makes it at the start instead
    }
    const out = buffer.getChannelData(0);
    let done = 0;
    const convertMore = () => {
      if (floats.get(key) !== undefined || convertingFor.get(key) !== convertMore) return;   // given up or replaced
      const end = Math.min(done + rate, count);
      const frames = framesBetween(done, end);
      for (let i = 0; i < frames.length; i++) out[done + i] = frames[i] / 32768;
      done = end;
      if (done < count) return setTimeout(convertMore, 0);
      convertingFor.delete(key);
      floats.set(key, buffer);
    };
    convertingFor.set(key, convertMore);
    convertMore();
  }

  // Every copy made of the frames at `address`: the whole sound's, and the shorter one a sample cut
  // to its kept length has of its own (setBuffer), finished or still being made. Left behind, a
  // copy would outlive its frames and be played for other frames handed over later at the same
  // address and length.
  function forgetFloats(address) {
    const prefix = address + ":";
    for (const copies of [floats, convertingFor]) {
      for (const key of copies.keys()) {
        if (key.startsWith(prefix)) copies.delete(key);
      }
    }
  }

  // which: 0 the music, 1 the sample.
  function setBuffer(which, key, frames) {
    let buffer = floats.get(key);
    if (!buffer) {
      buffer = floatBuffer(frames, (length) => sound.context.createBuffer(1, length, rate));
      floats.set(key, buffer);
    }
    if (which === 0) sound.music = [{from: 0, buffer}];
    else sound.sample = buffer;
  }

  // The next frames of a music still being rendered, from frame `from` on.
  function addMusic(frames, from) {
    const piece = {from, buffer: floatBuffer(frames, (length) => sound.context.createBuffer(1, length, rate))};
    sound.music.push(piece);
    if (sound.musicStarted) schedulePiece(piece);
  }

  // NOTE: each piece starts where the one before ends, on the context's sample clock, so the
  // pieces join without a seam. One that comes after its time (a render fallen behind the clock)
  // plays from where the clock is, so the music stays in step with the show.
  function schedulePiece(piece) {
    const audioContext = sound.context;
    const when = sound.startTime + piece.from / rate;
    const late = audioContext.currentTime - when;
    if (late >= piece.buffer.duration) {
      sound.musicLate++;
      return;
    }
    const node = audioContext.createBufferSource();
    node.buffer = piece.buffer;
    node.connect(audioContext.destination);
    const sources = sound.musicSources;
    node.onended = () => {
      node.disconnect();
      sources.delete(node);
    };
    if (late > 0) {
      sound.musicLate++;
      node.start(audioContext.currentTime, late);
    } else {
      node.start(when);
    }
    sources.add(node);
  }

  function startMusic() {
    sound.startTime = sound.context.currentTime;
    for (const piece of sound.music) schedulePiece(piece);
    sound.musicStarted = true;
  }

  // Seconds of music the listener hears when the frame being drawn is seen (negative before it
  // starts).
  // NOTE: the output timestamp is a context time and the performance.now() moment the loudspeaker
  // plays it; the page's frame times are on the same performance.now() clock, so the context time
  // heard at the frame's moment is the stamp carried forward by the difference. What is heard now
  // never passes what the context has rendered; the frame's lead over now is added after that cap,
  // as the context renders on meanwhile. A held context stands still: no lead.
  function heardSeconds() {
    const audioContext = sound.context;
    const now = performance.now();
    let heard = audioContext.currentTime - (audioContext.outputLatency || audioContext.baseLatency || 0);
    const running = audioContext.state === "running";
    const stamp = audioContext.getOutputTimestamp ? audioContext.getOutputTimestamp() : null;
    if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0) {
      heard = stamp.contextTime;
      if (running) heard += (now - stamp.performanceTime) / 1000;
    }
    heard = Math.min(heard, audioContext.currentTime);
    const lead = shownAt === null ? 0 : shownAt - now;
    if (running && lead > 0 && lead < longestLeadMs) heard += lead / 1000;
    return heard - chainDelaySeconds - sound.startTime;
  }

  function renderedSeconds() {
    return sound.context.currentTime - sound.startTime;
  }

  function restartSample() {
    if (!sound || !sound.sample) return;
    stopNode(sound.sampleSource);
    const node = sound.context.createBufferSource();
    node.buffer = sound.sample;
    node.connect(sound.context.destination);
    // The last few playbacks with their context times, for whoever checks what was heard.
    const played = {startedAt: sound.context.currentTime, endedAt: null};
    sound.sampleLog.push(played);
    if (sound.sampleLog.length > 8) sound.sampleLog.shift();
    const playing = sound;
    node.onended = () => {
      playing.samplePlaying = false;
      played.endedAt = playing.context.currentTime;
    };
    node.start();
    sound.sampleSource = node;
    sound.samplePlays++;
    sound.samplePlaying = true;
  }

  // The show waits (for a picture): the context stands still, the music with it, until released.
  // NOTE: the context is the page's, and suspending it is the one way to stop its clock; close()
  // asks it to run again for the next show.
  function hold(on) {
    if (!sound || sound.held === on) return;
    sound.held = on;
    const asked = on ? sound.context.suspend() : sound.context.resume();
    if (asked && asked.catch) asked.catch(() => {});
  }

  // NOTE: the context itself stays: it was unlocked by the viewer's click, and the next show
  // started from the page needs it again.
  function close() {
    if (!sound) return;
    for (const node of sound.musicSources) stopNode(node);
    sound.musicSources.clear();
    stopNode(sound.sampleSource);
    if (sound.held) askToRun(sound.context);
    sound = null;
  }

  // ---- the page's side -----------------------------------------------------------------------

  const page = {
    prepare() {
      pageContext();
    },
    unlock() {
      const audioContext = pageContext();
      if (audioContext) askToRun(audioContext);
    },
    resume() {
      if (sound && !sound.held && sound.context.state !== "running") askToRun(sound.context);
    },
    state() {
      return sound ? sound.context.state : null;
    },
    status() {
      if (!sound) return null;
      return {
        contextState: sound.context.state, musicStarted: sound.musicStarted,
        musicPieces: sound.music.length, musicLate: sound.musicLate,
        samplePlays: sound.samplePlays, samplePlaying: sound.samplePlaying,
        sampleSeconds: sound.sample ? sound.sample.duration : 0, sampleLog: sound.sampleLog,
        contextTime: sound.context.currentTime, held: sound.held,
      };
    },
    stop() {
      try {
        close();
      } catch (error) {
        sound = null;   // already stopped
      }
    },
    frameShownAt(ms) {
      shownAt = Number.isFinite(ms) ? ms : null;
    },
    setOffset(ms) {
      chainDelaySeconds = Number.isFinite(ms) ? ms / 1000 : 0;
    },
  };

  return {open, keepFloats, forgetFloats, setBuffer, addMusic, startMusic, heardSeconds, renderedSeconds, restartSample,
          hold, close, page};
})();

Module["quilloxAudio"] = quilloxWebAudio.page;
