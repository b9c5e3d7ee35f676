// outputFile.hpp - the one way an output file is named, filled and put in
// place, and the one way a run's files are put in place together.
//
// Every file lurov writes (the mission script, the waypoint, survey-line
// and CSV files, the map and the GeoJSON) goes through this module, one
// file at a time, and the files of one run form one set:
//
//     outBeginSet();                               // read the clock once
//     const char *name = outBegin(MISSION_FILE);   // name it, open it
//     outPrintf("# Mission Filename: %s\n", name); // fill it
//     outEnd(MISSION_FILE, 1);                     // complete it
//     ...                                          // the other files
//     outCommitSet();                              // put them all in place
//
// outBeginSet reads the UTC clock once; every file of the set is named
// after that reading (fileName's stem rule) and its writer's extension.
// outBegin checks the final name and opens a temporary file of a unique
// name beside it (the final name, ".tmp." and six characters).
// outPrintf formats like printf in the C locale and stores every line
// feed as CR LF (formatEngine.hpp, included here).  outEnd writes out
// what is pending and syncs the data to the disk.  outCommitSet locks the directory (an exclusive flock on the
// directory itself), checks every final name again, renames all the
// temporary files onto their final names, syncs the directory once and
// unlocks it; only then does it print the replace warnings and the
// writers' "Wrote" lines, in writer order.  Concurrent runs in one
// directory thus never mix their files: the last to commit leaves its
// whole set.
//
// Any failure before the renames prints "cannot open ... output file
// <name> " or "cannot write ... output file <name> " and, on a line of
// its own, the system's reason (for a FIFO, a symbolic link or the like
// under a final name, what is in the way: "a FIFO is in the way"),
// removes every temporary file of the run and ends the run with status
// 1: no file of an earlier run is replaced.  A rename that fails after
// others succeeded prints the "cannot write" lines of its file and then
// "files already replaced: <name> ..."; a failed sync of the directory
// after every rename prints "cannot sync the directory of output files
// <name> ... " and "the files are in place but the directory could not
// be synced: <reason>".  Both end the run with status 1 and no "Wrote"
// line.
// SIGINT, SIGTERM and SIGHUP remove the run's temporary files and then
// end the run as the signal would; they wait while a set is renamed.  No
// file that the run did not create is ever removed.
//
// Outside a set (before outBeginSet or after outCommitSet), outBegin
// names one file after the clock as it starts and outEnd puts it in
// place at once (a set of one file, without the replace warnings); a
// file begun inside a set joins it.  outWriteFileAtomic puts a block of
// bytes in place under any path in the same way, at any time but during
// outCommitSet.
//
// Used by the writers (writeMission, routeMap, routeExport) and the
// driver, which begins the set before the first writer and commits it
// after the last.
#ifndef OUTPUTFILE_HPP
#define OUTPUTFILE_HPP

#include "write/formatEngine.hpp"

#include <cstddef>
#include <string>
#include <vector>

// The console texts of one kind of output file.  They are the program's
// fixed messages: the failure lines are "cannot open <what> output file
// <name> " and "cannot write <what> output file <name> " (no line feed;
// the reason follows on the next line), the success line is
// wroteBefore, the name, wroteAfter.
struct OutputFileKind {
    const char *ext;         // extension appended to the stem, e.g. "cfg"
    const char *what;        // the file's name in the failure messages
    const char *wroteBefore; // success line up to the file name
    const char *wroteAfter;  // success line after the file name
};

// Starts the set of the run's files: reads the UTC clock once for all of
// them.  When the clock cannot name the files, prints the message and
// ends the run with status 1.
void outBeginSet(void);

// Puts every file of the set in place together, as the header says, then
// prints the replace warnings and the "Wrote" lines.  On a failure prints
// the message and ends the run with status 1.
void outCommitSet(void);

// The final names of the last set put in place by outCommitSet, in
// writer order.
const std::vector<std::string> &outSetNames(void);

// Names and opens a new output file of the given kind.  Returns its final
// name (valid until the file is in place).  When the clock cannot name
// it, a directory or anything but a regular file holds the final name,
// or the temporary file cannot be created, prints the message and ends
// the run with status 1.  At most seven files make one set.
const char *outBegin(const OutputFileKind &kind);

// Completes the file opened by outBegin: writes what is pending and syncs
// it.  In a set the file waits for outCommitSet, which prints its "Wrote"
// line when report is not 0; a file of its own is put in place at once
// and its line printed then.  Returns 0.  On any failure prints "cannot
// write ... output file <name> " and the reason, removes the run's
// temporary files and ends the run with status 1.
int outEnd(const OutputFileKind &kind, int report);

// Writes len bytes of data to the file at path (relative to the current
// directory or absolute) so that it is never seen half written: a
// temporary file beside it is written and synced, renamed onto path under
// an exclusive flock on the directory, and the directory is synced.
// Returns 0, or 1 with errno set when any step fails, also when a
// directory or anything but a regular file holds path.  A failure before
// the rename leaves path as it was and no temporary file; only a failed
// directory sync comes after it (path then holds the new bytes, which a
// power cut may undo).  Prints nothing.  Not to be called while a set is
// being committed.
int outWriteFileAtomic(const char *path, const void *data, size_t len);

// 1 when the system clock can be read as UTC and so can name the files.
int outClockReadable(void);

// Drops every temporary file and the open set without renaming anything,
// and forgets the pending bytes (tests only).
void resetOutputFile(void);

#endif
