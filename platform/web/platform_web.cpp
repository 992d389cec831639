// platform_web.cpp - platform.h in a web browser: the page's canvas with a WebGL 2 context for the
// window, the page's key events for the queue, an overlay in the page for message boxes, and the
// browser's performance clock for the counter.
//
// The window is the canvas "#quillox-canvas" of our page (web/page/index.html); the page shows,
// hides and scales it. Full screen is asked of the browser by the page itself, inside the viewer's
// click on NINJA! (browsers grant it only there), so the request's fullscreen flag changes nothing
// here: a viewer who leaves full screen (the browser takes Escape for that and never passes the
// key on) ends the show as Escape would.
//
// Main thread only, like everything in the browser build.
#include "platform/platform.h"

#include <GLES3/gl3.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <string>

#include "platform/web/web_stage.h"
#include "platform/webgl/gl_subset.h"

namespace quillox {

namespace {

const char* const canvasSelector = "#quillox-canvas";

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE glContext = 0;
std::string lastError;
bool startedFullscreen = false;

// ---- the message queue -----------------------------------------------------------------------

// Key events arrive between animation frames, a few at most; a small ring is plenty, and a key
// pressed while it is full is dropped rather than anything growing.
constexpr int queueCapacity = 64;
Message queue[queueCapacity];
int queueHead = 0;
int queueCount = 0;

void pushMessage(Message message) {
    if (queueCount == queueCapacity) return;
    queue[(queueHead + queueCount) % queueCapacity] = message;
    ++queueCount;
}

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    const std::string code = event->code;
    if (code == "Escape") {
        pushMessage(Message::KeyEscape);
        return EM_TRUE;
    }
    if (code == "Space") {
        pushMessage(Message::KeySpace);
        return EM_TRUE;   // no page scrolling under the show
    }
    return EM_FALSE;
}

EM_BOOL onFullscreenChange(int, const EmscriptenFullscreenChangeEvent* event, void*) {
    if (startedFullscreen && !event->isFullscreen) pushMessage(Message::KeyEscape);
    return EM_FALSE;
}

void listenToPage(bool listen) {
    const auto key = listen ? onKeyDown : nullptr;
    const auto fullscreen = listen ? onFullscreenChange : nullptr;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, key);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, fullscreen);
}

// ---- page glue -------------------------------------------------------------------------------

// The page decides how a box looks (web/page/page.js); without the page, the console has it.
EM_JS(void, showPageMessage, (const char* caption, const char* text), {
    const captionText = UTF8ToString(caption);
    const bodyText = UTF8ToString(text);
    if (Module.quilloxPage && Module.quilloxPage.showMessage) Module.quilloxPage.showMessage(captionText, bodyText);
    else console.warn(captionText + ": " + bodyText);
});

EM_JS(int, pageIsFullscreen, (), { return document.fullscreenElement ? 1 : 0; });

GlProc subsetLookup(const char* name) { return reinterpret_cast<GlProc>(findGlSubsetProc(name)); }
GlProcLookup glLookup = subsetLookup;

} // namespace

// ---- window and OpenGL context ---------------------------------------------------------------

// The show's context on the page's canvas; 0 when the browser offers no WebGL 2 there.
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE createShowContext() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    // NOTE: an opaque, unsmoothed buffer like the desktop's pixel format: an alpha channel would
    // let the page show through wherever a scene leaves alpha below one.
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvasSelector, &attributes);
    return context > 0 ? context : 0;
}

WindowStatus openRenderWindow(const WindowRequest& request) {
    lastError.clear();
    if (emscripten_set_canvas_element_size(canvasSelector, request.width, request.height) != EMSCRIPTEN_RESULT_SUCCESS) {
        lastError = "the page has no canvas for the show";
        return WindowStatus::NoWindow;
    }
    glContext = createShowContext();
    if (glContext == 0) {
        lastError = "this browser offers no WebGL 2";
        return WindowStatus::NoContext;
    }
    if (emscripten_webgl_make_context_current(glContext) != EMSCRIPTEN_RESULT_SUCCESS) {
        emscripten_webgl_destroy_context(glContext);
        glContext = 0;
        lastError = "the WebGL 2 context cannot be made current";
        return WindowStatus::NoCurrentContext;
    }
    if (!startGlSubset(&lastError)) {
        emscripten_webgl_destroy_context(glContext);
        glContext = 0;
        return WindowStatus::NoContext;
    }
    // NOTE: the page keeps one canvas and so one WebGL context for every show, and a context's
    // viewport is the canvas size it first had: each show sets its own.
    glViewport(0, 0, request.width, request.height);
    // Only a show the viewer started in full screen ends when the browser leaves it.
    startedFullscreen = request.fullscreen && !request.offscreen && pageIsFullscreen() != 0;
    queueHead = queueCount = 0;
    if (!request.offscreen) listenToPage(true);
    return WindowStatus::Ready;
}

bool closeRenderWindow() {
    listenToPage(false);
    startedFullscreen = false;
    if (glContext == 0) return true;
    stopGlSubset();
    const bool released = emscripten_webgl_destroy_context(glContext) == EMSCRIPTEN_RESULT_SUCCESS;
    glContext = 0;
    return released;
}

bool renderWindowIsOpen() { return glContext != 0; }

// The page draws on the browser's animation frames, which follow the display.
SwapPacing swapPacing() { return glContext != 0 ? SwapPacing::Display : SwapPacing::Unpaced; }

// The browser shows the canvas when the animation-frame callback returns; what the subset still
// holds back (quads wait for the next state change) must be drawn by then.
void presentFrame() { flushGlSubset(); }

unsigned prepareFrameRead() { return GL_BACK; }

const char* platformError() { return lastError.c_str(); }

// ---- the stage: canvas size, lost contexts, keys from the page --------------------------------

bool resizeWebCanvas(int width, int height) {
    if (glContext == 0 || width <= 0 || height <= 0) return false;
    if (emscripten_set_canvas_element_size(canvasSelector, width, height) != EMSCRIPTEN_RESULT_SUCCESS) return false;
    glViewport(0, 0, width, height);
    return true;
}

bool rebuildWebGraphics(std::string* error) {
    if (glContext == 0 || emscripten_is_webgl_context_lost(glContext)) {
        *error = "the WebGL context is still lost";
        return false;
    }
    emscripten_webgl_make_context_current(glContext);
    // The old objects died with the context. Deleting them only lets go of the JavaScript objects
    // that stood for them: Emscripten (3.1.6, GL.getNewId) never hands a GL name out twice, so the
    // new objects get new names whether or not the old ones were deleted.
    stopGlSubset();
    // Those deletes of dead names are refused with an error nobody should read later.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (!startGlSubset(error)) return false;
    int width = 0;
    int height = 0;
    emscripten_get_canvas_element_size(canvasSelector, &width, &height);
    glViewport(0, 0, width, height);
    return true;
}

// ---- before the first show: the context and the program made once, while the page loads ------
// NOTE: the browser keeps a canvas's WebGL context for the canvas's life (a context handle let go
// here, or at a show's end, leaves it with the canvas), and keeps what it compiled: made here, the
// context, its extensions and the shaders cost NINJA! nothing later. A drawing buffer of a size the
// browser has not made before costs a moment too, so the canvas gets the size the show will ask.
bool prepareWebGraphics(int width, int height, std::string* error) {
    if (glContext != 0) return true;
    if (width > 0 && height > 0) emscripten_set_canvas_element_size(canvasSelector, width, height);
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = createShowContext();
    if (context == 0) {
        *error = "this browser offers no WebGL 2";
        return false;
    }
    bool ready = emscripten_webgl_make_context_current(context) == EMSCRIPTEN_RESULT_SUCCESS;
    if (!ready) *error = "the WebGL 2 context cannot be made current";
    else ready = startGlSubset(error);
    if (ready) stopGlSubset();
    emscripten_webgl_destroy_context(context);
    return ready;
}

void postWebKey(Message key) { pushMessage(key); }

// ---- events ----------------------------------------------------------------------------------

Message takeMessage() {
    if (queueCount == 0) return Message::None;
    const Message message = queue[queueHead];
    queueHead = (queueHead + 1) % queueCapacity;
    --queueCount;
    return message;
}

void postQuitRequest() { pushMessage(Message::Quit); }

// A page receives no signals: leaving it ends the show through its own messages.
int stopSignalReceived() { return 0; }

// ---- message boxes ---------------------------------------------------------------------------

// The page cannot wait for an answer inside a frame: the box is shown and the run goes on. A
// Yes/No question is answered No, as with no display on the desktop; the browser build never asks
// one (it has no display modes to refuse).
bool showMessageBox(const char* caption, const char* text, BoxIcon, BoxButtons buttons) {
    showPageMessage(caption, text);
    return buttons == BoxButtons::Ok;
}

// ---- OpenGL entry points ---------------------------------------------------------------------

GlProc findGlProc(const char* name) { return glLookup(name); }
void overrideGlProcLookup(GlProcLookup lookup) { glLookup = lookup != nullptr ? lookup : subsetLookup; }

// ---- high-resolution counter -----------------------------------------------------------------

// Microseconds of the page's performance clock, which is monotonic and as fine as the browser
// allows (it coarsens it on purpose; the show's motion does not notice).
bool counterFrequency(std::uint64_t* countsPerSecond) {
    *countsPerSecond = 1000000;
    return true;
}

bool counterRead(std::uint64_t* count) {
    const double now = emscripten_get_now();
    if (!(now >= 0.0)) return false;
    *count = static_cast<std::uint64_t>(now * 1000.0);
    return true;
}

bool standardErrorIsTerminal() { return false; }

} // namespace quillox
