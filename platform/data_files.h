// data_files.h - where the run-time files (music, sample, model) are found.
//
// The show reads "datas/..." relative to the current directory. An installed copy also finds
// them beside the program (<prefix>/share/quillox/datas when the program is <prefix>/bin/quillox),
// so it runs from any directory. The current directory always wins.
#pragma once

#include <string>

namespace quillox {

// The path to open for relativePath ("datas/duck.3ds"): relativePath itself when it exists
// there, else the installed copy when that exists, else relativePath (so errors name it).
std::string findDataFile(const char* relativePath);

} // namespace quillox
