// synth_module.cpp - the synthesizer in the page: tools/synth's own sources, built to a WebAssembly
// module of its own (synth.wasm) that web/page/synth_worker.js runs in a Worker, so the song is
// rendered off the page's thread while the show loads and plays.
//
//   synthStart(text)        parses a song text and readies its render; its length in samples, or
//                           -1 with the parser's sentence at synthError()
//   synthRenderMore(n)      renders about n more samples; how many from the start are final
//   synthLeft() synthRight() the channels, the whole song long (final up to synthRenderMore's answer)
//   synthRate()             samples per second
//
// One song at a time: starting another forgets the last. No imports: the module needs nothing of
// the page but its memory.
#include "tools/synth/render.h"
#include "tools/synth/song.h"

#include <memory>
#include <string>

namespace {

using namespace quillox::synth;

std::unique_ptr<Song> song;
std::unique_ptr<SongStream> stream;
std::string error;

} // namespace

extern "C" {

__attribute__((export_name("synthStart"))) int synthStart(const char* text) {
    stream.reset();
    song = std::make_unique<Song>();
    error.clear();
    if (!parseSong(text, song.get(), &error)) return -1;
    stream = std::make_unique<SongStream>(*song);
    return static_cast<int>(stream->totalSamples());
}

__attribute__((export_name("synthError"))) const char* synthError() { return error.c_str(); }

__attribute__((export_name("synthRenderMore"))) int synthRenderMore(int samples) {
    if (!stream || samples <= 0) return stream ? static_cast<int>(stream->finishedSamples()) : 0;
    return static_cast<int>(stream->renderMore(static_cast<std::size_t>(samples)));
}

__attribute__((export_name("synthLeft"))) const float* synthLeft() { return stream ? stream->audio().left.data() : nullptr; }
__attribute__((export_name("synthRight"))) const float* synthRight() { return stream ? stream->audio().right.data() : nullptr; }
__attribute__((export_name("synthRate"))) int synthRate() { return song ? song->master.sampleRate : 0; }

} // extern "C"
