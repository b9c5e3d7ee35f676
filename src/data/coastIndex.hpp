// coastIndex.hpp - the shoreline index: the shoreline data laid out for
// mapping into memory, kept in the user's cache directory.
//
// coastline reads a binned shoreline file in netCDF and builds, for every
// bin a question touches, its edges and a grid of cells over them.  Doing
// that from the netCDF file costs every run the loading of libnetcdf and
// HDF5 and the decompression of the bins.  The first run that opens a
// data file therefore writes everything coastline would build, for all
// bins, into one index file; later runs map the index read-only and find
// a bin's edges and grid in place, touching only the pages of the bins
// their route needs.  This module owns the index files: where they live,
// their layout, checking them, mapping them and writing them.  Only
// coastline uses it.
//
// Where: $XDG_CACHE_HOME/lurov/ when XDG_CACHE_HOME is an absolute path,
// else $HOME/.cache/lurov/ (no index when neither is set).  The index of
// the data file at absolute path P is shoreline-H.idx there, H the 64-bit
// FNV-1a hash of P in 16 hex digits.  Any index may be deleted at any
// time: the next run that needs it builds it again.
//
// Layout.  Native byte order and alignment (the index is a cache of this
// machine; a header word tells another byte order apart).  All offsets
// are bytes from the start of the file, all counts unsigned.
//   header, COAST_INDEX_HEADER_BYTES:
//     0  magic "LUROVSHI"            8  u32 format version
//    12  u32 0x01020304 (order)     16  u64 size of the whole index
//    24  u64 data file size         32  i64 data file mtime, seconds
//    40  i64 mtime, nanoseconds     48  u64 data file inode
//    56  i32 bin size, minutes      60  i32 bins around a parallel (nx)
//    64  i32 bins pole to pole (ny) 68  u32 length of the data path
//    72  u64 offset of the bin table
//    80  the data file's absolute path, then zeros to the bin table
//   bin table, nx * ny entries of 16 bytes, by bin number:
//     u64 offset of the bin's block (0: no block), u32 edges n (0 to
//     65535), u16 grid cells a side g (0 when n is 0, else 1 to 128),
//     u8 level at the south-west corner (0 to 4), u8 1 when the data
//     file lists segments in the bin, else 0
//   a bin's block, 8-aligned, in the order the queries read it:
//     n edges of 4 u16 (start x, y, end x, y, bin units),
//     g * g + 1 u32 cell offsets (cell (i, j), j northwards, lists the
//       edges cellEdge[start[j * g + i] .. start[j * g + i + 1])),
//     L u16 edge numbers by cell, L = start[g * g],
//     n u8 edge levels (1 to 4), n u8 polyline-start flags (0 or 1),
//     (g + 1) * (g + 1) u8 levels at the cell corners, row by row from
//       the south,
//     zeros to the next multiple of 8.
// The bin table is read one entry per bin a question touches; a level
// question reads one cell's offsets, its edges and one corner; a leg
// piece reads the cells its box meets.
//
// Checks.  Opening checks the header: magic, version, byte order, that
// the recorded size is the file's size (a truncated index fails), that
// the key (data path, size, modification time, inode) matches the data
// file, the bin size and counts, and that the bin table lies inside.
// Each bin is checked the first time it is asked for: its block inside
// the file, its counts within their limits, its cell offsets rising to
// L, every edge number below n, every level in range.  With 64-bit sums
// throughout, no index can make a read fall outside the mapping.
//
// Writing: a temporary file of a unique name in the cache directory,
// filled, synced, renamed onto the index's name, and the directory
// synced; two runs that write the same index at once each put a whole
// one in place.  Any failure removes the temporary file.
#ifndef COASTINDEX_HPP
#define COASTINDEX_HPP

#include <sys/stat.h>

#include <cstdint>
#include <string>

// Format version: changes whenever the layout or the meaning of what is
// stored (the grid or the edges coastline builds) changes.
constexpr uint32_t COAST_INDEX_VERSION = 1;

constexpr int COAST_INDEX_HEADER_BYTES = 80;

// Most edges a bin may have, and most cells a side of its grid.
constexpr uint32_t COAST_INDEX_MAX_EDGES = 65535;
constexpr int COAST_INDEX_MAX_GRID = 128;

// The two ends of an edge, bin units, kept together so that a test reads
// them in one go.
struct CoastEdge {
    uint16_t ax, ay; // start
    uint16_t bx, by; // end
};

// A bin's edges and grid, wherever they are stored: in the mapped index
// or in memory built from the data file.  The pointers are null when
// edges is 0.
struct CoastBinView {
    uint32_t edges;              // edges, 0 to COAST_INDEX_MAX_EDGES
    int g;                       // grid cells a side, 0 when edges is 0
    int swLevel;                 // level at the south-west corner, 0 to 4
    int hasSegments;             // 1 when the data file lists segments in the bin
    const CoastEdge *edge;       // edges
    const uint32_t *cellStart;   // g * g + 1 offsets into cellEdge
    const uint16_t *cellEdge;    // edge numbers by cell
    const uint8_t *elev;         // edge levels, 1 to 4
    const uint8_t *polyStart;    // 1 where an edge does not continue the previous one
    const uint8_t *cornerLevel;  // (g + 1) * (g + 1) levels, row by row from the south
};

// What the header of a mapped index says about the data.
struct CoastIndexGeometry {
    int minutes; // bin size, minutes
    int nx;      // bins around a parallel
    int ny;      // bins from pole to pole
};

// The index file's name for the data file at absolute path dataPath, or
// "" when no cache directory is known.
std::string coastIndexPath(const char *dataPath);

// Maps the index of the data file at absolute path dataPath, whose
// stat() is *st, and checks its header.  Returns 0 and fills *geo when a
// matching index is in place; 1 when there is none, or it is damaged,
// stale or of another format version (nothing stays open then).
int coastIndexOpen(const char *dataPath, const struct stat *st, CoastIndexGeometry *geo);

// 1 while an index is mapped.
int coastIndexMapped(void);

// Fills *v with bin b (0 to nx * ny - 1) of the mapped index.  Returns 0,
// or 1 when its entry or block breaks the layout.
int coastIndexBin(int b, CoastBinView *v);

// Entry flags of bin b without checking its block: whether the data file
// lists segments in it.
int coastIndexHasSegments(int b);

// Removes the index file that is mapped when it is still the one at its
// name (after a damaged bin was found), so the next run builds it anew.
void coastIndexDiscard(void);

// Unmaps the index (coastReset).
void coastIndexClose(void);

// Starts writing the index of the data file at absolute path dataPath
// (stat *st) with the given geometry: creates the cache directory when
// needed and a temporary file in it.  Returns 0, or 1 when the directory
// or the file cannot be created (then nothing is left behind).
int coastIndexBeginWrite(const char *dataPath, const struct stat *st,
                         const CoastIndexGeometry *geo);

// The directory the index is being written to (for the notice).
const char *coastIndexWriteDir(void);

// Adds bin b (in any order, each bin once) to the index being written.
// Returns 0, or 1 on a write error (the caller then abandons).
int coastIndexWriteBin(int b, const CoastBinView *v);

// Completes the index: header and bin table written, the file synced,
// renamed onto its name and the directory synced.  Returns 0, or 1 when
// it failed (then the temporary file is removed).
int coastIndexFinishWrite(void);

// Gives up the index being written and removes its temporary file.
void coastIndexAbandonWrite(void);

#endif
