// coastBins.hpp - what the two halves of the shoreline module share:
// coastline.cpp opens the shoreline data, reads and decodes its bins
// (through the index or the reader child) and keeps them; coastQuery.cpp
// answers the questions of coastline.hpp from them (levels, leg
// crossings, distances, polylines).  For those two files only: every
// other module uses coastline.hpp.
//
// Inside a bin, positions are bin units: 0 to BIN_UNITS across the bin
// from its south-west corner, eastwards (x) and northwards (y).
#ifndef COASTBINS_HPP
#define COASTBINS_HPP

#include "data/coastIndex.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Units across a bin in each direction: a stored coordinate of 65535 is
// the bin's east (or north) edge.
constexpr double BIN_UNITS = 65535.0;

// The two ends of an edge, bin units (the index stores them so).
using EdgeEnds = CoastEdge;

// A bin ready for questions.  Its edges join two points of the same
// segment; cell (i, j), i eastwards and j northwards from 0, lists its
// edges in cellEdge[cellStart[j * g + i] .. cellStart[j * g + i + 1]).
// The arrays lie in the block read from the index (ownBlock), or in the
// bin's own arrays when it was read from the data file.
struct CoastBin {
    int swLevel;                        // level at the south-west corner, 0 to 4
    uint32_t nEdges;                    // edges, 0 to COAST_INDEX_MAX_EDGES
    const EdgeEnds *edge;               // edges, in the file's order
    const uint8_t *elev;                // edge level, 1 to 4
    const uint8_t *polyStart;           // 1 where an edge does not continue the previous one
    int g;                              // grid cells a side; 0 with no edges
    const uint32_t *cellStart;          // g * g + 1 offsets into cellEdge
    const uint16_t *cellEdge;           // edge numbers by cell
    const uint8_t *cornerLevel;         // (g + 1) * (g + 1) levels, row by row from the south
    std::vector<uint32_t> stamp;        // per edge: last query that tested it
    uint32_t stampNow;                  // current query
    // A bin taken from the index keeps its block here.
    std::vector<uint64_t> ownBlock;
    // A bin read from the data file keeps its arrays here.
    std::vector<EdgeEnds> ownEdge;
    std::vector<uint8_t> ownElev;
    std::vector<uint8_t> ownPolyStart;
    std::vector<uint32_t> ownCellStart;
    std::vector<uint16_t> ownCellEdge;
    std::vector<uint8_t> ownCornerLevel;
};

// The bins of the open file: their size and how many there are.  Bin b
// is in row b / nx from the north and column b % nx from longitude 0
// eastwards.  All 0 when no file is open.
struct CoastLayout {
    int binMinutes = 0;   // bin size, minutes
    double binDeg = 0.0;  // bin size, degrees
    int nx = 0;           // bins around a parallel
    int ny = 0;           // bins from pole to pole
};

// The layout of the open file's bins.
const CoastLayout &coastLayout(void);

// 0 when a file is open and can answer; else 1, with coastError() set
// (no file open, or the reason every question fails with since the
// index and the reader were both lost).
int coastUsable(void);

// Sets coastError() to "shoreline file PATH: WHAT" for a question that
// is not one (a position that is not a number, a box that is not one);
// returns 1.
int coastFailQuestion(const char *what);

// Whether the file lists segments in bin b (0 <= b < nx * ny).  A damaged
// row of the index leaves the index; when the reader cannot take over
// either, 1, so that the caller asks for the bin and gets the reason.
int coastHasSegments(int b);

// Level of bin b, which has no segments, through *level.  Returns 0, or
// 1 with the reason.
int coastEmptyBinLevel(int b, int *level);

// The bin b (0 <= b < nx * ny), taken from the index or asked of the
// reader on first use.  Returns null, with the reason, when it cannot be
// read.
CoastBin *coastGetBin(int b);

// The bin b when it has been read already, else null (nothing is read).
const CoastBin *coastBinIfRead(int b);

// Level reached by walking the straight line from (ox, oy) to (qx, qy),
// bin units, from level `level`, crossing the edges listed in cell
// `cell` of bin (which must hold every edge that can meet the line).
// Each test is decided for the shoreline moved by (-e, -e * e): see the
// top of coastline.cpp.
int coastWalkLevel(CoastBin *bin, int cell, double ox, double oy, double qx, double qy, int level);

// Returns coastQuery.cpp's scratch to its state at process start
// (coastReset).
void coastQueryReset(void);

// Index of the cell (0 to g - 1) holding bin coordinate u.
inline int cellOf(double u, int g)
{
    const double c = std::floor(u * g / BIN_UNITS);
    if (!(c >= 0.0))
        return 0;
    if (c > g - 1)
        return g - 1;
    return static_cast<int>(c);
}

// Bin coordinate of grid line i (0 to g): the same value every time.
inline double gridLine(int i, int g)
{
    return i * BIN_UNITS / g;
}

// Starts a query over the edges of bin: an edge whose stamp equals
// stampNow afterwards was already tested by this query.
inline void nextStamp(CoastBin *bin)
{
    bin->stampNow++;
    if (bin->stampNow == 0) {
        std::fill(bin->stamp.begin(), bin->stamp.end(), 0);
        bin->stampNow = 1;
    }
}

#endif
