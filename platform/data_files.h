// data_files.h - where the run-time files (music, sample, model) are found.
//
// The show reads "datas/..." relative to the current directory. An installed copy also finds
// them beside the program (<prefix>/share/quillox/datas when the program is <prefix>/bin/quillox),
// so it runs from any directory. The current directory always wins.
#pragma once

#include <cstdio>
#include <string>

namespace quillox {

// The path to open for relativePath ("datas/duck.3ds"): relativePath itself when it exists
// there, else the installed copy when that exists, else relativePath (so errors name it).
std::string findDataFile(const char* relativePath);

// Opens a data file for reading, but only a regular file: a FIFO would block loading for ever
// (Escape included) and a directory or device is no sound or model. Null with error in the
// viewer's words otherwise ("it is a directory, not a file", or the system's reason).
std::FILE* openDataFile(const char* path, std::string* error);

} // namespace quillox
