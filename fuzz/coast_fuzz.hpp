// coast_fuzz.hpp - what the shoreline fuzz targets share: a scratch
// directory with its own cache directory, and every question the
// shoreline check and the map ask, over the whole globe.
#ifndef COAST_FUZZ_HPP
#define COAST_FUZZ_HPP

#include <string>

// The scratch directory, made on the first call; XDG_CACHE_HOME is set
// to its "cache" directory.  Never removed (one per fuzzing process).
const std::string &coastFuzzDir(void);

// Writes bytes to path whole (replacing it).  Aborts when it cannot.
void coastFuzzWrite(const std::string &path, const unsigned char *bytes, size_t size);

// Asks the open shoreline file every kind of question: levels, leg
// crossings, distances and the polylines of a box, in bins of every
// size, at the poles, the date line and the prime meridian.  Failures
// are allowed (a damaged file); crashes, hangs and leaks are not.
void coastFuzzAsk(void);

#endif
