// stb_vorbis.cpp - the stb_vorbis decoder itself, compiled here once and on its own.
//
// Debian's libstb-dev ships stb_vorbis as one header that holds the whole decoder: its
// implementation follows the declarations unless STB_VORBIS_HEADER_ONLY is defined, so no
// STB_VORBIS_IMPLEMENTATION is needed. It is built alone so that its macros and short type names
// (TRUE, CHECK, uint8, int16, ...) stay out of our files; audio_codec_win32.cpp includes the
// declarations only.
//
// NOTE: its code is not ours to mend. The build finds it in a system directory, where the
// compiler keeps its warnings to itself; the two kinds it raises are also silenced here, for a
// compile that names /usr/include/stb as an ordinary directory.
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#include <stb_vorbis.h>
