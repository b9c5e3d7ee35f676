// shore_fixture.hpp - small binned shoreline files for the tests, written
// with libnetcdf in the layout of the installed shoreline data.
//
// A file is a grid of square bins `minutes` on a side, numbered row by
// row from the north-west (bin 0: 90 N, 0 E); each bin holds its four
// corner levels and its segments, whose points are in bin units (0 to
// 65535 across the bin from its south-west corner).
#ifndef SHORE_FIXTURE_HPP
#define SHORE_FIXTURE_HPP

#include <string>
#include <utility>
#include <vector>

struct RawShore {
    int minutes = 60;
    std::vector<int> firstSeg;    // per bin
    std::vector<short> nSeg;      // per bin
    std::vector<short> levels;    // per bin: corner levels, south-west in bits 9-11
    std::vector<int> segInfo;     // per segment: points << 9 | level << 6 | entry bits
    std::vector<int> segFirstPt;  // per segment
    std::vector<signed char> ant; // per segment
    std::vector<short> px, py;    // per point, bin units as signed 16 bits

    // How the file is written: compressed point and segment arrays, and
    // the faults of its layout a reader must refuse.
    bool compress = true;
    bool noSegmentCounts = false;   // leave out N_segments_in_a_bin
    bool firstSegAsShort = false;   // store Id_of_first_segment_in_a_bin as short
    int binsInFileOffset = 0;       // added to N_bins_in_file
};

// An empty file of bins of the given size (minutes, dividing 10800),
// every corner at sea.
RawShore emptyShore(int minutes);

// Bin number of the 1-degree bin whose south-west corner is (latS, lonW),
// lonW 0 to 359.
int bin1(int latS, int lonW);

// The corner levels of a bin as the file stores them.
short cornerLevels(int sw, int se, int ne, int nw);

// Adds one segment of the given level (whole polygon or not) and
// Antarctic flag to bin b, which must be the last bin given segments so
// far.
void addSegment(RawShore *r, int b, int level, bool closed, const std::vector<std::pair<int, int>> &pts,
                int ant = 0);

// Writes r as a netCDF-4 shoreline file at path (replacing it).  Returns
// the netCDF status.
int writeShoreFile(const std::string &path, const RawShore &r);

#endif
