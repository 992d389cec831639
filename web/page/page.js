// page.js - the page around the show: loading with a progress bar, the setup dialog, the show on
// its canvas, message boxes, and the fixed-step modes for tests and for people.
//
// Query:  (none)                                   the dialog, then the show with its music
//         ?screenshot=S[,S...]&size=WxH&fps=N[/D]  frames from music time 0 on a fixed step,
//                                                  silently; each frame at S is kept
//         ?benchmark[&size=WxH]                    per-scene frames per second, as JSON
//         &gentle (with any of them)               the gentle show; alone, the dialog's switch
//                                                  comes ticked, as it does when the browser
//                                                  asks for reduced motion
//         ?av-offset=MS                            the show with its picture MS ms later, for a
//                                                  sound chain that adds its own delay
// The module reads the query by the desktop command line's rules (app/page_query.h); a refused
// query is one sentence on the page. Loading itself is loading.js's.
//
// What tests read: window.quillox (state, messages, the music clock, the sample's plays, kept
// frames, the benchmark's figures, loading's progress and problems, whether loading has ended).
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  // Looked up at the call, so that a page whose loading.js never arrived still reaches its own
  // words about it.
  const withString = (...args) => window.quilloxLoading.withString(...args);
  const params = new URLSearchParams(location.search);

  const quillox = {
    state: "loading",   // loading, load-failed, dialog, show, zonk, no-webgl2, failed, screenshot-done, benchmark-done
    messages: [],       // lines the show wrote about problems, and message boxes
    showsEnded: 0,
    frames: [],         // kept frames: {seconds, width, height, rgbaBase64}
    fixedWaits: 0,      // animation frames a fixed-step run waited for a picture
    benchmark: null,
    module: null,
    loadingEnded: false,  // true once the start is through, however it ended (tests wait on it)
    warmedUp: false,      // every scene drawn once off screen before any show (stage.js's warmUp)
    musicTime: () => (quillox.module ? quillox.module._quilloxWebMusicTime() : 0),
    framesDrawn: () => (quillox.module ? quillox.module._quilloxWebFramesDrawn() : 0),
    picturelessDraws: () => (quillox.module ? quillox.module._quilloxWebPicturelessDraws() : 0),
    audio: () => (quillox.module ? quillox.module.quilloxAudio.status() : null),
  };
  window.quillox = quillox;

  function setState(state) {
    quillox.state = state;
    document.body.dataset.state = state;
  }

  // ---- messages --------------------------------------------------------------------------------

  function addMessage(line) {
    quillox.messages.push(line);
    const paragraph = document.createElement("div");
    paragraph.textContent = line;
    $("messages").append(paragraph);
  }

  // The show's own complaints are lines beginning "quillox: " on standard error; not those of the
  // warm-up's loading (stage.js), which the show says again when it starts.
  let quietErrors = false;
  function onStandardError(line) {
    console.warn(line);
    if (line.startsWith("quillox: ") && !quietErrors) addMessage(line);
  }

  let messageBoxClosed = null;
  function showMessage(caption, text) {
    addMessage(caption + ": " + text.replace(/\n/g, " "));
    $("message-caption").textContent = caption;
    $("message-text").textContent = text;
    $("message-box").hidden = false;
    $("message-ok").focus();
    return new Promise((resolve) => { messageBoxClosed = resolve; });
  }
  $("message-ok").addEventListener("click", () => {
    $("message-box").hidden = true;
    if (messageBoxClosed) messageBoxClosed();
    messageBoxClosed = null;
  });

  // ---- loading ---------------------------------------------------------------------------------

  function hasWebGL2() {
    try {
      return !!document.createElement("canvas").getContext("webgl2");
    } catch (error) {
      return false;
    }
  }

  // Sounds are decoded by the browser at the show's output rate and handed over channel by channel.
  async function handOverSound(module, path, result) {
    const refuse = (reason) => withString(module, path, (pathPointer) =>
      withString(module, reason, (reasonPointer) => module._quilloxWebRefuseSound(pathPointer, reasonPointer)));
    if (result.missing) return refuse(result.missing);
    if (result.bytes.length === 0) return refuse("the file is empty");
    const isOgg = String.fromCharCode(...result.bytes.subarray(0, 4)) === "OggS";
    if (path.endsWith(".ogg") && !isOgg) return refuse("it is not an Ogg Vorbis file");
    let decoded;
    try {
      const context = new OfflineAudioContext(1, 1, 44100);
      decoded = await context.decodeAudioData(result.bytes.slice().buffer);
    } catch (error) {
      return refuse(isOgg ? "the browser cannot decode its Vorbis sound" : "the browser cannot decode it");
    }
    const channels = decoded.numberOfChannels;
    const frames = decoded.length;
    const chunkFrames = 65536;
    withString(module, path, (pathPointer) => {
      module._quilloxWebBeginSound(pathPointer, channels, frames);
      for (let first = 0; first < frames; first += chunkFrames) {
        const count = Math.min(chunkFrames, frames - first);
        const buffer = module._quilloxWebSoundChunkBuffer(channels * count) >> 2;
        for (let c = 0; c < channels; c++) {
          module.HEAPF32.set(decoded.getChannelData(c).subarray(first, first + count), buffer + c * count);
        }
        module._quilloxWebAddSoundChunk(pathPointer, count);
      }
      module._quilloxWebEndSound(pathPointer);
    });
  }

  // ---- pictures --------------------------------------------------------------------------------

  // id -> {pointer, size}: the place made for a picture still on its way.
  const picturePlaces = new Map();

  // A picture the show takes as the desktop finds it in its executable: a bitmap file in memory
  // kept for the page's life, registered under its id. {missing} is said as the desktop would.
  async function handOverPicture(module, entry, result) {
    if (entry.bmp && result.bytes) result = await window.quilloxPictures.bitmapBytes(entry, result.bytes, window.quilloxLoading.fetchOnDemand);
    const place = picturePlaces.get(entry.id);
    if (result.missing) {
      addMessage("quillox: the picture " + entry.url + " cannot be loaded: " + result.missing);
      if (place) module._quilloxWebGiveUpPicture(entry.id);
      return false;
    }
    if (place && place.size === result.bytes.length) {
      module.HEAPU8.set(result.bytes, place.pointer);
    } else {
      const pointer = module._malloc(result.bytes.length);
      module.HEAPU8.set(result.bytes, pointer);
      module._quilloxWebAddBitmap(entry.id, pointer, result.bytes.length);
    }
    return true;
  }

  // The place of a picture the show may ask for before it arrives: its bitmap file with the
  // header in place and room for the pixels, registered and said to be coming (the show then waits
  // for it where it is drawn). A picture without a known header is handed over when it arrives.
  function makePicturePlace(module, entry) {
    if (!entry.bmp) return;
    const header = window.quilloxPictures.fromHex(entry.bmp.header);
    const pointer = module._malloc(entry.bmp.size);
    module.HEAPU8.fill(0, pointer, pointer + entry.bmp.size);
    module.HEAPU8.set(header, pointer);
    module._quilloxWebAddBitmap(entry.id, pointer, entry.bmp.size);
    if (module._quilloxWebAwaitPicture(entry.id)) picturePlaces.set(entry.id, {pointer, size: entry.bmp.size});
    else console.warn("quillox: the picture " + entry.url + " has no place for the show to wait on");
  }

  // Each picture fetched while the show plays: in its place, its levels made, no longer waited for.
  async function laterPictureArrived(module, entry, result) {
    const handed = await handOverPicture(module, entry, result);
    if (handed) module._quilloxWebPreparePicture(entry.id);
  }

  // ---- the show's files ------------------------------------------------------------------------

  async function handOverFiles(module, loaded, later) {
    module.FS.mkdir("datas");
    for (const entry of later.entries) makePicturePlace(module, entry);
    later.start((entry, result) => laterPictureArrived(module, entry, result));
    for (const {entry, result} of loaded) {
      if (entry.kind === "bitmap") {
        await handOverPicture(module, entry, result);
      } else if (entry.kind === "file") {
        // A missing file is simply not there, as on the desktop; the show says what it misses.
        if (!result.missing) module.FS.writeFile(entry.path, result.bytes);
      } else if (entry.kind === "sound") {
        await handOverSound(module, entry.path, result);
      }
    }
  }

  // ---- the show (the stage itself is web/page/stage.js) -----------------------------------------

  function readChoice() {
    const form = $("setup-form");
    const [width, height] = form.elements.resolution.value.split("x").map(Number);
    return {width, height, colorBits: $("depth16").checked ? 16 : 32, fullscreen: $("fullscreen").checked,
      gentle: $("gentle").checked};
  }

  let stage = null;
  let avOffsetMs = 0;   // the query's

  // The desktop's own words, from the module: {caption, text}, or null when the depth needs none.
  function depthWarning(colorBits) {
    const module = quillox.module;
    const caption = module._quilloxWebDepthWarningCaption(colorBits);
    if (!caption) return null;
    return {caption: module.UTF8ToString(caption), text: module.UTF8ToString(module._quilloxWebDepthWarningText(colorBits))};
  }

  async function startShow() {
    const choice = Object.assign(readChoice(), {avOffsetMs});
    const warning = depthWarning(choice.colorBits);
    if (warning) await showMessage(warning.caption, warning.text);
    $("messages").replaceChildren();
    $("page").hidden = true;
    setState("show");
    quillox.module._quilloxWebSetGentle(choice.gentle ? 1 : 0);
    await stage.start(choice);
  }

  let picturesIn = false;
  async function warmUpAtDialog() {
    if (quillox.warmedUp || !picturesIn || quillox.state !== "dialog") return;
    const leftOut = await stage.warmUp();
    if (leftOut !== null) quillox.warmedUp = leftOut === 0;
  }

  // However the show ended; after a trap in the module only a reload plays it again.
  function showEnded({reloadNeeded}) {
    $("page").hidden = false;
    quillox.showsEnded++;
    setState("dialog");
    if (reloadNeeded) {
      $("ninja").disabled = true;
      $("reload").hidden = false;
      $("reload").focus();
    } else {
      $("ninja").focus();
      warmUpAtDialog();
    }
  }

  function makeStage() {
    stage = window.createQuilloxStage({
      module: () => quillox.module, showMessage, addMessage, onEnded: showEnded, visitorLeft,
      quiet: (on) => { quietErrors = on; },
      loadingProblem: () => quillox.loading && quillox.loading.laterProblem ? quillox.loading.laterProblem.sentence : null,
    });
    quillox.stage = stage.status;
    $("reload").addEventListener("click", () => location.reload());
  }

  // The gentle show is the visitor's choice; a browser that asks for reduced motion, or a link
  // that says &gentle, has it ticked from the start.
  function presetGentle() {
    const reduced = typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    $("gentle").checked = reduced || params.has("gentle");
  }

  function showDialog() {
    presetGentle();
    $("setup").hidden = false;
    setState("dialog");
    const form = $("setup-form");
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      if (quillox.state === "dialog" && !$("ninja").disabled) startShow();
    });
    $("zonk").addEventListener("click", zonk);
    // As in the dialog: Escape is ZONK!; Enter on anything but a button is NINJA!.
    document.addEventListener("keydown", (event) => {
      if (quillox.state !== "dialog" || !$("message-box").hidden || event.repeat) return;
      if (event.code === "Escape") zonk();
      else if (event.code === "Enter" && !(event.target instanceof HTMLButtonElement)) {
        event.preventDefault();
        form.requestSubmit($("ninja"));
      }
    });
  }

  function zonk() {
    $("setup").hidden = true;
    $("loading").hidden = true;
    $("zonked").hidden = false;
    setState("zonk");
  }

  // ---- fixed-step modes ------------------------------------------------------------------------

  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function fail(line) {
    addMessage("quillox: " + line);
    setState("failed");
  }

  // The query as the module read it: {mode, error} or {mode, width, height, fps, shots}.
  function readQuery(module) {
    return JSON.parse(withString(module, location.search, (pointer) => module.UTF8ToString(module._quilloxWebReadQuery(pointer))));
  }

  function runScreenshots(query) {
    const module = quillox.module;
    const size = query;
    const wanted = query.shots.slice().sort((a, b) => a.frame - b.frame);
    $("page").hidden = true;
    $("stage").hidden = false;
    module._quilloxWebSetGentle(query.gentle ? 1 : 0);
    if (!module._quilloxWebStartFixedStep(size.width, size.height, query.fps[0], query.fps[1])) {
      $("stage").hidden = true;
      $("page").hidden = false;
      return fail("screenshot failed: the show could not start");
    }
    // A frame probe (web/drive/gl_cost.mjs installs one) watches the last `framesPerSample` frames
    // up to each kept frame, one frame per animation frame as in the show, from just before its
    // step until just after.
    const probe = window.quilloxFrameProbe || null;
    const sampleFrames = probe ? Math.max(1, probe.framesPerSample || 1) : 0;
    let next = 0;
    let drawnSoFar = 0;
    const step = () => {
      // A batch per animation frame keeps the page responsive; the batch is sized by time.
      const started = performance.now();
      while (next < wanted.length && performance.now() - started < 40) {
        const probed = probe !== null && drawnSoFar > wanted[next].frame - sampleFrames;
        const stepFrames = probe === null ? 4 : probed ? 1 : Math.min(4, wanted[next].frame - sampleFrames + 1 - drawnSoFar);
        if (probed) probe.begin(wanted[next].seconds);
        const drawn = module._quilloxWebStepFixed(wanted[next].frame, stepFrames);
        if (probed) probe.end(wanted[next].seconds);
        // The next frame draws a picture still on its way: again at the next animation frame.
        if (drawn === -3) {
          quillox.fixedWaits++;
          break;
        }
        // Either way the run is over: its show is ended, so that its pictures and buffers go.
        if (drawn === -2) {
          module._quilloxWebEndShow();
          return fail("screenshot failed: the show ended before the frame at " + wanted[next].seconds + " s was drawn");
        }
        if (drawn < 0) {
          module._quilloxWebEndShow();
          return fail("screenshot failed: could not read the frame back from WebGL");
        }
        drawnSoFar = drawn;
        if (drawn > wanted[next].frame) {
          const pointer = module._quilloxWebFramePixels();
          const rgba = module.HEAPU8.slice(pointer, pointer + size.width * size.height * 4);
          quillox.frames.push({seconds: wanted[next].seconds, width: size.width, height: size.height, rgbaBase64: toBase64(rgba)});
          next++;
        }
        if (probed) break;
      }
      if (next < wanted.length) {
        requestAnimationFrame(step);
        return;
      }
      module._quilloxWebEndShow();
      setState("screenshot-done");
    };
    requestAnimationFrame(step);
  }

  function runBenchmark(query) {
    const module = quillox.module;
    const size = query;
    $("page").hidden = true;
    $("stage").hidden = false;
    module._quilloxWebSetGentle(query.gentle ? 1 : 0);
    if (!module._quilloxWebStartBenchmark(size.width, size.height)) return fail("benchmark: the show could not start");
    const step = () => {
      if (module._quilloxWebStepBenchmark(50)) {
        requestAnimationFrame(step);
        return;
      }
      const json = module.UTF8ToString(module._quilloxWebBenchmarkResult());
      module._quilloxWebEndShow();
      quillox.benchmark = JSON.parse(json);
      $("stage").hidden = true;
      $("page").hidden = false;
      $("benchmark-result").textContent = json;
      $("benchmark-result").hidden = false;
      setState("benchmark-done");
    };
    requestAnimationFrame(step);
  }

  // ---- start -----------------------------------------------------------------------------------

  // NOTE: ZONK! can be pressed while the page still loads; whatever loading does after it must
  // neither bring the dialog back (Enter would then start a show on a page that says it has ended)
  // nor open graphics and sound for nobody. Every await in main() is followed by this test.
  const visitorLeft = () => quillox.state === "zonk";

  async function main() {
    if (!hasWebGL2()) {
      $("loading").hidden = true;
      $("no-webgl2").hidden = false;
      setState("no-webgl2");
      return;
    }
    // The dialog comes at once, as on the desktop; the module says later whether the query stands.
    const asked = params.has("screenshot") ? "screenshot" : params.has("benchmark") ? "benchmark" : "show";
    if (asked === "show") {
      makeStage();
      showDialog();
    }
    const music = window.quilloxMusic.start();
    const {module, loaded, entries, later} = await window.quilloxLoading.load({
      setState, onFile: music.fileArrived,
      moduleOptions: {print: (line) => console.log(line), printErr: onStandardError, quilloxPage: {showMessage}},
    });
    quillox.module = module;
    $("loading").hidden = true;
    if (visitorLeft()) return;
    const query = readQuery(module);
    avOffsetMs = query.avOffsetMs || 0;
    if (query.error) {
      addMessage(query.error);
      // A stray size= or fps= costs the visitor nothing: the dialog is there anyway.
      if (query.mode !== "show") return setState("failed");
    }
    await handOverFiles(module, loaded, later);
    if (visitorLeft()) return;
    // The sounds the page renders itself (music.js), or their files when it cannot, under way while
    // the pictures and the graphics are prepared below: the Worker renders on another core. The
    // show may begin while its music is rendered; fixed-step frames read music it has not reached.
    const musicReady = music.handOver(module, entries,
      {fetchFile: window.quilloxLoading.fetchOnDemand, handOverFile: handOverSound, whole: query.mode !== "show"});
    // The benchmark and a frame probe time the desktop's frames, which have every picture from the
    // start, and never a frame that waits.
    if (query.mode === "benchmark" || window.quilloxFrameProbe) await later.done;
    // Each picture's levels are made here, one picture a turn, so that NINJA! need not make them;
    // then the graphics and the sound are opened once for every show.
    if (stage) {
      await stage.preparePictures(loaded.filter(({entry, result}) => entry.kind === "bitmap" && !result.missing)
        .map(({entry}) => entry.id));
      if (visitorLeft()) return;
      await stage.prepareStart();
      if (visitorLeft()) return;
    }
    await musicReady;
    if (visitorLeft()) return;
    if (query.mode === "screenshot") runScreenshots(query);
    else if (query.mode === "benchmark") runBenchmark(query);
    else {
      // The scenes drawn once off screen (it needs the music), what their pictures allow now; the
      // rest once the pictures still coming are in, unless a show has begun by then.
      const leftOut = await stage.warmUp();
      if (visitorLeft()) return;
      quillox.warmedUp = leftOut === 0;
      // null: it could not run (the show will say why when it starts). What was left out is drawn
      // once the pictures are in, at the dialog (now, or when the show under way ends).
      if (leftOut > 0) {
        later.done.then(() => {
          picturesIn = true;
          warmUpAtDialog();
        });
      }
      setState("dialog");
      $("ninja").disabled = false;
      $("ninja").focus();
    }
  }

  // Only a fault of the page itself comes here; loading and the query have their own sentences.
  main().catch((error) => {
    console.error(error);
    $("loading").hidden = true;
    addMessage("The page stopped on an unexpected error (the browser's console has the details); reloading it may help.");
    setState("failed");
  }).finally(() => { quillox.loadingEnded = true; });
})();
