// stage.js - the live show on the page, from NINJA! to the end: the canvas and its drawing buffer,
// the frame chain, a lost and restored WebGL context, audio the browser will not run, touch, the
// close control and the back gesture, and the one way out when anything fails.
//
// page.js makes one stage when the page starts and calls start(choice) on NINJA!; the stage calls
// onEnded() once the show is over, however it ended, with the page ready for the next show. While
// the page loads, the preparations stop as soon as page.visitorLeft() (ZONK! was pressed).
//
// Why the stage does what it does:
// - One canvas, and so one WebGL context, serves every show; the module releases every object of
//   a show when it ends and sets the viewport at each start. A canvas whose context was lost for
//   good is replaced by a fresh one before the next show.
// - NINJA! holds the page up as little as it can: the WebGL context, the program and the audio
//   context are made while the page loads (prepareStart), the pictures' levels too, and the module
//   uploads the pictures a few after each frame rather than all in the click.
// - No frame freezes at a cut: while the page loads, every scene is drawn once off screen
//   (warmUp), so the browser meets none of the show's drawing for the first time during it.
// - The drawing buffer is the canvas's size on screen in device pixels (4:3, at most
//   largestBufferWidth wide), set at the start and whenever the canvas changes size.
// - A lost context stops the drawing and says so over the canvas; the music plays on. When the
//   browser restores the context the module makes the program, buffers and pictures again and the
//   show goes on where the music is; without a restore within restoreWaitMs the show ends.
// - Audio that does not run within silentAfterMs is given up: the show goes on silently on the
//   page's clock, with a note.
// - While the module waits for a picture still on its way (the next scene's, on a slow link) or for
//   music not rendered yet (a device too slow for it), the canvas keeps the last frame and a small
//   note says what the show waits for; the module holds the music meanwhile, so the audio's own
//   pause is no reason to give up on it.
// - Any error in a frame stops the music and ends the show with a message; after a trap in the
//   module, the page offers a reload instead of a new show.
//
// - Each frame is drawn for the moment it will be on screen (frame(): the display's frame interval
//   and the browser's way to the screen), less the sound chain's own delay (?av-offset=MS).
//
// What tests read: window.quillox.stage (the drawing buffer, lost, silent, waiting ("pictures",
// "music" or null), waits, the last failure, frameIntervalMs).
"use strict";

window.createQuilloxStage = (page) => {
  const $ = (id) => document.getElementById(id);
  const restoreWaitMs = 5000;
  const silentAfterMs = 2000;
  const pointerIdleMs = 2000;
  const largestBufferWidth = 2560;
  // The keys the module takes (quilloxWebPostKey); the same numbers as PageKey in app/web/web_show.cpp.
  const pageKeys = Object.freeze({escape: 0, space: 1});

  const status = {running: false, lost: false, silent: false, waiting: null, waits: 0, buffer: null, failure: null,
                  moduleBroken: false};
  let module = null;
  let lostAt = 0;
  let audioWaitFrom = 0;
  let lastResume = 0;
  let canvasDead = false;
  let popsToIgnore = 0;
  let pointerTimer = 0;
  let resizeObserver = null;

  // ---- the drawing buffer ------------------------------------------------------------------------

  function canvas() {
    return $("quillox-canvas");
  }

  // For a canvas `shownWidth` CSS pixels wide.
  function bufferSizeFor(shownWidth) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(64, Math.min(largestBufferWidth, Math.round(shownWidth * ratio)));
    return {width, height: Math.round(width * 3 / 4)};
  }

  function bufferSize() {
    return bufferSizeFor(canvas().getBoundingClientRect().width);
  }

  function followCanvasSize() {
    if (!status.running || status.lost) return;
    const size = bufferSize();
    if (status.buffer && size.width === status.buffer.width && size.height === status.buffer.height) return;
    if (module._quilloxWebResizeShow(size.width, size.height)) status.buffer = size;
  }

  // A context lost for good cannot come back on this canvas; the next show gets a new one.
  function freshCanvas() {
    const old = canvas();
    const replacement = document.createElement("canvas");
    replacement.id = old.id;
    replacement.width = old.width;
    replacement.height = old.height;
    old.replaceWith(replacement);
    listenToCanvas(replacement);
    canvasDead = false;
  }

  function listenToCanvas(element) {
    element.addEventListener("webglcontextlost", onContextLost);
    element.addEventListener("webglcontextrestored", onContextRestored);
    if (resizeObserver) {
      resizeObserver.disconnect();
      resizeObserver.observe(element);
    }
  }

  // ---- lines over the show -----------------------------------------------------------------------

  function note(id, text) {
    $(id).textContent = text || "";
    $(id).hidden = !text;
  }

  // ---- while the page loads -----------------------------------------------------------------------

  // The pictures' mipmap levels, made once for every show and one picture at a time, so that
  // neither loading nor NINJA! holds the page up for long.
  async function preparePictures(ids) {
    const module = page.module();
    for (const id of ids) {
      if (page.visitorLeft()) return;
      module._quilloxWebPreparePicture(id);
      await new Promise((done) => setTimeout(done, 0));
    }
  }

  // ---- the start, prepared while the page loads ----------------------------------------------------

  // What NINJA!'s click would otherwise wait for, made before the visitor can press it, one piece
  // a turn: the WebGL context with a drawing buffer of the size a show in this window will ask and
  // the program (the browser keeps them with the canvas for every show), then the audio context,
  // which a browser can take half a second to open. Made without a gesture, the audio context
  // stays suspended until the click resumes it.
  async function prepareStart() {
    const module = page.module();
    // The canvas of a show in the window, as large as fits at 4:3 (style.css).
    const expected = bufferSizeFor(Math.min(window.innerWidth, window.innerHeight * 4 / 3));
    module._quilloxWebPrepareGraphics(expected.width, expected.height);
    await new Promise((done) => setTimeout(done, 0));
    if (page.visitorLeft()) return;
    module.quilloxAudio.prepare();
    await new Promise((done) => setTimeout(done, 0));
  }

  // Once the music can be played: every scene drawn once off screen, one frame a turn, so that the
  // browser has made what each one's drawing needs before the show meets it at a cut. Resolves to
  // the number of frames left out because their pictures were still coming (the page warms up
  // again once they are in), 0, or null when it could not run. A show started meanwhile (or
  // ZONK!) ends it. What the run's loading says (a missing file) is the show's to say: kept from
  // the page meanwhile.
  let warming = false;
  async function warmUp() {
    const module = page.module();
    const expected = bufferSizeFor(Math.min(window.innerWidth, window.innerHeight * 4 / 3));
    if (status.running) return null;
    page.quiet(true);
    const started = module._quilloxWebStartWarmUp(expected.width, expected.height);
    page.quiet(false);
    if (!started) return null;
    warming = true;
    try {
      for (;;) {
        if (!warming) return 0;
        if (page.visitorLeft()) {
          page.quiet(true);
          module._quilloxWebEndShow();
          page.quiet(false);
          return 0;
        }
        page.quiet(true);
        let left;
        try {
          left = module._quilloxWebStepWarmUp();
        } finally {
          page.quiet(false);
        }
        if (left < 0) return -left - 1;
        await new Promise((done) => setTimeout(done, 0));
      }
    } finally {
      warming = false;
    }
  }

  // ---- start -------------------------------------------------------------------------------------

  async function start(choice) {
    module = page.module();
    // Inside the viewer's click: browsers let sound start only from a gesture.
    module.quilloxAudio.unlock();
    // The module ends a warm-up still under way when the show starts; its loop stops here.
    warming = false;
    if (canvasDead) freshCanvas();
    $("stage").hidden = false;
    let turned = false;
    if (choice.fullscreen && $("stage").requestFullscreen) {
      try {
        await $("stage").requestFullscreen();
        turned = await turnToLandscape();
      } catch (error) {
        // Refused (no gesture left, or not allowed here): the show plays in the page instead.
      }
    }
    // Shown by style.css only on a touch screen held upright.
    $("stage").classList.toggle("turn-hint", !turned);
    note("stage-note", "");
    note("stage-sound", "");
    note("stage-wait", "");
    Object.assign(status, {running: true, lost: false, silent: false, waiting: null, failure: null});
    status.buffer = bufferSize();
    audioWaitFrom = lastResume = performance.now();
    lastFrameStamp = null;
    module.quilloxAudio.frameShownAt(null);
    module.quilloxAudio.setOffset(choice.avOffsetMs || 0);
    history.pushState({quilloxShow: true}, "");
    showPointer();
    let started = 0;
    try {
      started = module._quilloxWebStartShow(choice.width, choice.height, choice.colorBits, choice.fullscreen ? 1 : 0,
        status.buffer.width, status.buffer.height);
    } catch (error) {
      fail(error);
      return;
    }
    if (!started) {
      finish();
      return;
    }
    requestAnimationFrame(frame);
  }

  // A full-screen show on a phone turns it to landscape where the browser allows it (Chrome on
  // Android does, for a full-screen page; Safari and desktop browsers do not). True when turned.
  let orientationLocked = false;
  async function turnToLandscape() {
    const orientation = screen.orientation;
    if (!orientation || !orientation.lock || !window.matchMedia("(pointer: coarse)").matches) return false;
    try {
      await orientation.lock("landscape");
      orientationLocked = true;
    } catch (error) {
      // Not allowed here: the page asks the visitor instead (style.css).
    }
    return orientationLocked;
  }

  // ---- the frames --------------------------------------------------------------------------------

  // NOTE: a frame is seen later than it is drawn: requestAnimationFrame's time is the start of the
  // display's frame in which the page draws, and the browser's compositor shows what was drawn
  // then at a later refresh. The show draws each frame for the moment it will be seen, so that
  // picture and sound meet at the screen and the loudspeaker, not in the page. The frame interval
  // is the display's, measured on the animation frames themselves.
  const framesToScreen = 2;
  // The last 31 intervals in a ring, and a second array to sort them in: kept from frame to frame,
  // so that following the display makes no garbage to collect in the middle of the show.
  const recentIntervals = new Float64Array(31);
  const sortedIntervals = new Float64Array(31);
  let recentCount = 0;
  let recentNext = 0;
  let lastFrameStamp = null;
  let frameIntervalMs = 1000 / 60;

  function followFrameInterval(stamp) {
    const interval = lastFrameStamp === null ? null : stamp - lastFrameStamp;
    lastFrameStamp = stamp;
    // A gap of many frames (a tab in the background, a long frame) says nothing of the display.
    if (interval === null || !(interval > 1000 / 250 && interval < 1000 / 20)) return;
    recentIntervals[recentNext] = interval;
    recentNext = (recentNext + 1) % recentIntervals.length;
    recentCount = Math.min(recentCount + 1, recentIntervals.length);
    // Slots not yet filled sort last, as Infinity: the median is that of the filled ones.
    for (let i = 0; i < recentIntervals.length; i++) sortedIntervals[i] = i < recentCount ? recentIntervals[i] : Infinity;
    sortedIntervals.sort();
    frameIntervalMs = sortedIntervals[recentCount >> 1];
    status.frameIntervalMs = frameIntervalMs;
  }

  function frame(stamp) {
    if (!status.running) return;
    followFrameInterval(stamp);
    module.quilloxAudio.frameShownAt(stamp + framesToScreen * frameIntervalMs);
    try {
      if (status.lost) {
        if (performance.now() - lostAt > restoreWaitMs) {
          status.failure = "lost context";
          finish();
          canvasDead = true;
          page.showMessage("The picture is gone",
            "The browser took the graphics away from this page (the WebGL context was lost: a GPU reset, a " +
            "driver update or too many open tabs) and did not give it back. The show and its music have " +
            "stopped. Press NINJA! to try again, or reload the page.");
          return;
        }
        requestAnimationFrame(frame);
        return;
      }
      if (!status.waiting) watchAudio();
      const stepped = module._quilloxWebStepShow();
      showWaiting(stepped === 2 ? "pictures" : stepped === 3 ? "music" : null);
      if (stepped) requestAnimationFrame(frame);
      else finish();
    } catch (error) {
      fail(error);
    }
  }

  // ---- waiting for a picture ------------------------------------------------------------------------

  // for: "pictures", "music" or null.
  function showWaiting(waitingFor) {
    if (waitingFor === "pictures") {
      const problem = page.loadingProblem();
      note("stage-wait", "Waiting for the next scene's pictures to arrive\u2026" + (problem ? " " + problem + " Trying again." : ""));
    } else if (waitingFor === "music") {
      note("stage-wait", "Waiting for the music to be made\u2026");
    }
    if (waitingFor && !status.waiting) status.waits++;
    if (!waitingFor && status.waiting) {
      note("stage-wait", "");
      // The audio stood still on purpose: its wait for the audio to run starts now.
      audioWaitFrom = performance.now();
    }
    status.waiting = waitingFor;
  }

  // ---- audio that does not run -------------------------------------------------------------------

  function watchAudio() {
    const state = module.quilloxAudio.state();
    if (status.silent || state === null) return;
    const now = performance.now();
    if (state === "running") {
      audioWaitFrom = now;
      return;
    }
    if (now - lastResume > 500) {
      lastResume = now;
      module.quilloxAudio.resume();
    }
    if (now - audioWaitFrom < silentAfterMs) return;
    if (!module._quilloxWebPlaySilently()) return;
    status.silent = true;
    note("stage-sound", "No sound output: the browser did not start the audio, so the show plays silently.");
    page.addMessage("quillox: warning: the browser did not start the audio; the show goes on without sound");
  }

  function resumeAudio() {
    if (status.running && module) module.quilloxAudio.resume();
  }

  // ---- a lost context ----------------------------------------------------------------------------

  function onContextLost(event) {
    // Without this the browser never offers the context back.
    event.preventDefault();
    if (!status.running) return;
    status.lost = true;
    lostAt = performance.now();
    $("stage").classList.add("lost");
    note("stage-note", "The picture was lost (the browser reset the graphics); waiting for it to come back\u2026");
  }

  function onContextRestored() {
    if (!status.running || !status.lost) return;
    try {
      if (!module._quilloxWebRestoreGraphics()) throw new Error("the picture could not be made again after the graphics came back");
    } catch (error) {
      fail(error);
      return;
    }
    status.lost = false;
    status.buffer = null;
    $("stage").classList.remove("lost");
    followCanvasSize();
    note("stage-note", "");
  }

  // ---- touch, the close control, the back gesture, the pointer -----------------------------------

  function postKey(key) {
    if (!status.running) return;
    if (status.lost && key === pageKeys.escape) {
      finish();
      return;
    }
    try {
      module._quilloxWebPostKey(key);
    } catch (error) {
      fail(error);
    }
  }

  function showPointer() {
    $("stage").classList.remove("pointer-idle");
    clearTimeout(pointerTimer);
    pointerTimer = setTimeout(() => $("stage").classList.add("pointer-idle"), pointerIdleMs);
  }

  // ---- the end -----------------------------------------------------------------------------------

  function leaveStage() {
    status.running = false;
    status.lost = false;
    clearTimeout(pointerTimer);
    $("stage").classList.remove("lost");
    note("stage-note", "");
    note("stage-sound", "");
    note("stage-wait", "");
    status.waiting = null;
    if (orientationLocked) {
      orientationLocked = false;
      try {
        screen.orientation.unlock();
      } catch (error) {
        // Gone with full screen already.
      }
    }
    $("stage").classList.remove("turn-hint");
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    $("stage").hidden = true;
    if (history.state && history.state.quilloxShow) {
      popsToIgnore++;
      history.back();
    }
  }

  function finish() {
    if (!status.running) return;
    try {
      module._quilloxWebEndShow();
    } catch (error) {
      fail(error);
      return;
    }
    leaveStage();
    page.onEnded({reloadNeeded: false});
  }

  // The module may be beyond calling: the sound is stopped from JavaScript first.
  function stopSound() {
    if (module) module.quilloxAudio.stop();
  }

  function plainWords(error) {
    if (error instanceof WebAssembly.RuntimeError) return "the show's program stopped on an internal error (" + error.message + ")";
    return "an error stopped it (" + (error && error.message ? error.message : String(error)) + ")";
  }

  function fail(error) {
    if (!status.running) return;
    console.error(error);
    stopSound();
    let reloadNeeded = error instanceof WebAssembly.RuntimeError;
    try {
      module._quilloxWebEndShow();
    } catch (again) {
      reloadNeeded = true;
    }
    status.failure = plainWords(error);
    status.moduleBroken = reloadNeeded;
    leaveStage();
    page.onEnded({reloadNeeded});
    page.showMessage("The show stopped",
      "The show could not go on: " + status.failure + ". The music has been stopped. " +
      (reloadNeeded ? "Reload the page to play it again." : "Press NINJA! to play it again."));
  }

  // ---- listening ---------------------------------------------------------------------------------

  if (window.ResizeObserver) resizeObserver = new ResizeObserver(() => followCanvasSize());
  listenToCanvas(canvas());
  $("stage").addEventListener("pointerup", (event) => {
    if (event.target.closest("#stage-close")) return;
    // A tap is Space; the mouse only shows the pointer and the close control.
    if (event.pointerType !== "mouse") postKey(pageKeys.space);
    resumeAudio();
  });
  $("stage").addEventListener("pointermove", showPointer);
  $("stage-close").addEventListener("click", () => postKey(pageKeys.escape));
  window.addEventListener("popstate", () => {
    if (popsToIgnore > 0) {
      popsToIgnore--;
      return;
    }
    postKey(pageKeys.escape);
  });
  window.addEventListener("keydown", (event) => {
    resumeAudio();
    // A lost context draws no frames, so the module takes no keys: Escape is the stage's then.
    if (status.running && status.lost && event.code === "Escape") finish();
  });
  document.addEventListener("visibilitychange", resumeAudio);
  window.addEventListener("error", (event) => fail(event.error || new Error(event.message)));
  window.addEventListener("unhandledrejection", (event) => fail(event.reason));

  return {start, preparePictures, prepareStart, warmUp, status};
};
