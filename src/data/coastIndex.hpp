// coastIndex.hpp - the shoreline index: the shoreline data laid out for
// reading a bin at a time, kept in the user's cache directory (or
// installed beside the program, for every user).
//
// coastline reads a binned shoreline file in netCDF and builds, for every
// bin a question touches, its edges and a grid of cells over them.  Doing
// that from the netCDF file costs every run the loading of libnetcdf and
// HDF5 and the decompression of the bins.  The first run that opens a
// data file therefore writes everything coastline would build, for all
// bins, into one index file; later runs open the index read-only and
// read only the rows of its bin table and the blocks of the bins their
// route needs.  This module owns the index files: where they live, their
// layout, checking them, reading them and writing them.  Only coastline
// uses it.
//
// Where.  The index of the data file at absolute path P is named
// shoreline-H.idx, H the 64-bit FNV-1a hash of P's bytes in 16 hex
// digits.  It is looked for, in this order, in
//   the user's cache folder: $XDG_CACHE_HOME/lurov/ when XDG_CACHE_HOME
//     is an absolute path, else $HOME/.cache/lurov/ (none when neither
//     is set); the only folder an index is written to;
//   the system folder: share/lurov/ beside the folder of the program
//     (/usr/local/share/lurov/ for /usr/local/bin/lurov), which the
//     install step fills; only ever read.
// Any index may be deleted at any time, also while a run reads it: the
// run then answers from the data file, and the next run that needs the
// index builds it again.
//
// Trust.  A folder or index file is used only when it is owned by the
// user running the program (the effective user) or by root, and neither
// its group nor others may write to it; a folder that is a symbolic link
// is followed only when the link is owned so too, an index file that is
// one never.  The files are opened relative to the folder once opened
// (openat), so a folder swapped afterwards changes nothing.  Another
// user can therefore neither plant an index nor change one; anything
// refused counts as no index.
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
//    80  u64 checksum of the row sums
//    88  the data file's absolute path, then zeros to the row sums
//   row sums, just before the bin table: ny u64, the checksum of each
//     row of the table (its nx entries, bins r * nx to r * nx + nx - 1)
//   bin table, nx * ny entries of COAST_INDEX_ENTRY_BYTES, by bin number
//     (row by row from the north, as the data file numbers its bins):
//     0 u64 offset of the bin's block (0: no block), 8 u64 checksum of
//     the block's bytes (0 with no block), 16 u32 edges n (0 to 65535),
//     20 u16 grid cells a side g (0 when n is 0, else 1 to 128), 22 u8
//     level at the south-west corner (0 to 4), 23 u8 1 when the data
//     file lists segments in the bin, else 0
//   a bin's block, 8-aligned, in the order the queries read it:
//     n edges of 4 u16 (start x, y, end x, y, bin units),
//     g * g + 1 u32 cell offsets (cell (i, j), j northwards, lists the
//       edges cellEdge[start[j * g + i] .. start[j * g + i + 1])),
//     L u16 edge numbers by cell, L = start[g * g], at most
//       COAST_INDEX_MAX_LISTINGS_PER_EDGE * n,
//     n u8 edge levels (1 to 4), n u8 polyline-start flags (0 or 1),
//     (g + 1) * (g + 1) u8 levels at the cell corners, row by row from
//       the south,
//     zeros to the next multiple of 8.
// Checksums (coastIndexChecksum) are FNV-1a taken a 64-bit word at a
// time: from 0xcbf29ce484222325, for each word w of the bytes in native
// order, h = (h xor w) * 0x100000001b3, then h = h xor (h >> 32).  Any
// one word changed always changes the sum.
//
// Checks.  Opening checks the header: magic, version, byte order, that
// the recorded size is the file's size (a truncated index fails), that
// the key (data path, size, modification time, inode) matches the data
// file, the bin size and counts, and that the row sums and the bin table
// lie inside; then it reads the row sums and checks their checksum.  A
// row of the table is read into memory and checked against its sum the
// first time one of its bins is asked about (a zeroed or damaged table
// fails there), and a bin's block the first time the bin is asked for,
// checked before any use: inside the file, its checksum, its counts
// within their limits, its cell offsets rising to L, every edge number
// below n, every level in range.  With 64-bit sums throughout, no index
// can make a read fall outside the block read.  Everything is read with
// pread, never mapped: a file cut short under the run gives a short
// read, never a signal.  The checksums find damage and a file cut short
// or overwritten; the trust rules keep out files made by another user
// (who could compute the checksums too).
//
// Writing: a temporary file of a unique name in the cache folder (mode
// 0600), filled, synced, renamed onto the index's name, and the folder
// synced; two runs that write the same index at once each put a whole
// one in place.  Any failure removes the temporary file.
#ifndef COASTINDEX_HPP
#define COASTINDEX_HPP

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Format version: changes whenever the layout or the meaning of what is
// stored (the grid or the edges coastline builds) changes.
constexpr uint32_t COAST_INDEX_VERSION = 2;

constexpr int COAST_INDEX_HEADER_BYTES = 88;
constexpr int COAST_INDEX_ENTRY_BYTES = 24;

// Most edges a bin may have, and most cells a side of its grid.
constexpr uint32_t COAST_INDEX_MAX_EDGES = 65535;
constexpr int COAST_INDEX_MAX_GRID = 128;

// Most listings of edges in cells per edge of a bin, on average
// (coastline makes a grid coarser rather than list more).
constexpr uint64_t COAST_INDEX_MAX_LISTINGS_PER_EDGE = 16;

// The two ends of an edge, bin units, kept together so that a test reads
// them in one go.
struct CoastEdge {
    uint16_t ax, ay; // start
    uint16_t bx, by; // end
};

// A bin's edges and grid, wherever they are stored: read from the index
// or built in memory from the data file.  The pointers are null when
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

// What the header of an index says about the data.
struct CoastIndexGeometry {
    int minutes; // bin size, minutes
    int nx;      // bins around a parallel
    int ny;      // bins from pole to pole
};

// The checksum of the layout comment over n bytes (whole words; a tail of
// n % 8 bytes is taken a byte at a time).
uint64_t coastIndexChecksum(const void *bytes, size_t n);

// The index file's name in the user's cache folder for the data file at
// absolute path dataPath, or "" when no cache folder is known.
std::string coastIndexPath(const char *dataPath);

// Opens the index of the data file at absolute path dataPath, whose
// stat() is *st: the user's, else the system one, the first that is
// trusted and matches.  Checks its header, reads and checks its row
// sums.  Returns 0 and fills *geo when one is in place; 1 when there is
// none, or it is refused, damaged, stale or of another format version
// (nothing stays open then).
int coastIndexOpen(const char *dataPath, const struct stat *st, CoastIndexGeometry *geo);

// Fills *v with bin b (0 to nx * ny - 1) of the open index, its block
// read into *store (which must outlive the use of *v).  Returns 0, or 1
// when its row of the table or its block breaks the layout, fails its
// checksum or cannot be read whole (the index cut short).
int coastIndexBin(int b, CoastBinView *v, std::vector<uint64_t> *store);

// Whether the data file lists segments in bin b, from its table entry
// (the block is not read): 1 or 0, or -1 when its row of the table cannot
// be read or fails its checksum.
int coastIndexHasSegments(int b);

// Removes the open index when it is the user's and still the file at its
// name (after a damaged bin was found), so the next run builds it anew.
void coastIndexDiscard(void);

// Closes the index, abandons an index being written and returns the
// module to its state at process start (coastReset).
void coastIndexClose(void);

// Whether an index can be written: the user's cache folder is known,
// exists (it is created when missing, mode 0700) and is trusted.
int coastIndexWritable(void);

// Starts writing the index of the data file at absolute path dataPath
// (stat *st) with the given geometry: creates the cache folder when
// needed and a temporary file in it.  Returns 0, or 1 when the folder is
// missing, refused or the file cannot be created (then nothing is left
// behind).
int coastIndexBeginWrite(const char *dataPath, const struct stat *st,
                         const CoastIndexGeometry *geo);

// The folder the index is being written to (for the notice).
const char *coastIndexWriteDir(void);

// Adds bin b (in any order, each bin once) to the index being written.
// Returns 0, or 1 on a write error (the caller then abandons).
int coastIndexWriteBin(int b, const CoastBinView *v);

// Completes the index: header and bin table written, the file synced,
// renamed onto its name and the folder synced.  Returns 0, or 1 when it
// failed (then the temporary file is removed).
int coastIndexFinishWrite(void);

// Gives up the index being written and removes its temporary file.
void coastIndexAbandonWrite(void);

#endif
