// outputFile.hpp - the one way an output file is named, filled and put in
// place.
//
// Every file lurov writes (the mission script, the waypoint, survey-line
// and CSV files, the map and the GeoJSON) goes through this module, one
// file at a time:
//
//     const char *name = outBegin(MISSION_FILE);  // name it, open it
//     outPrintf("# Mission Filename: %s\n", name); // fill it
//     outEnd(MISSION_FILE, 1);                    // complete it, report it
//
// outBegin names the file after the current UTC time (fileName) and the
// writer's extension and opens a temporary file of a unique name beside
// it.  outPrintf formats like printf in the C locale and stores every line
// feed as CR LF.  outEnd writes out what is pending, syncs the data to
// the disk, renames the temporary file onto the final name and syncs the
// directory, and only then prints the writer's "Wrote" line: a "Wrote"
// line means the file is complete and on the disk.  Any failure prints
// "cannot open ... output file <name> " or "cannot write ... output file
// <name> " and ends the run with status 1; the temporary file is removed
// and a file of the final name from an earlier run stays as it was.  No
// file that the run did not create is ever removed.
//
// Used by the writers (writeMission, routeMap, routeExport); the driver
// uses outClockReadable to refuse a clock that cannot name the files.
#ifndef OUTPUTFILE_HPP
#define OUTPUTFILE_HPP

#include <cstddef>

// The console texts of one kind of output file.  They are the program's
// fixed messages: the failure lines are "cannot open <what> output file
// <name> " and "cannot write <what> output file <name> " (no line feed),
// the success line is wroteBefore, the name, wroteAfter.
struct OutputFileKind {
    const char *ext;         // extension appended to the stem, e.g. "cfg"
    const char *what;        // the file's name in the failure messages
    const char *wroteBefore; // success line up to the file name
    const char *wroteAfter;  // success line after the file name
};

// Names and opens a new output file of the given kind.  Returns its final
// name (valid until outEnd).  When the clock cannot name it or the file
// cannot be created, prints the message and ends the run with status 1.
const char *outBegin(const OutputFileKind &kind);

// Appends text formatted as printf would in the C locale, each line feed
// stored as CR LF.  Handles the conversions the writers use: %d, %s, %c,
// %f and %g with an optional width and precision, and %%.  A write error,
// or a conversion it does not handle, makes outEnd fail.
void outPrintfLen(const char *fmt, size_t fmtLen, ...) __attribute__((format(printf, 1, 3)));
// fmtLen is strlen(fmt), which the compiler works out for a literal.
#define outPrintf(fmt, ...) outPrintfLen((fmt), __builtin_strlen(fmt), ##__VA_ARGS__)

// Appends text as XML character data: & < > " ' escaped, control
// characters (which XML 1.0 cannot hold) left out, and each byte that is
// not part of well-formed UTF-8 (a file name in Latin-1, say) written as
// U+FFFD, so that the file stays well-formed XML.
void outXmlText(const char *text);

// Completes the file opened by outBegin: writes what is pending, syncs
// it, renames it onto its final name and syncs the directory.  Then
// prints the kind's "Wrote" line when report is not 0, and returns 0.  On
// any failure prints "cannot write ... output file <name> ", removes the
// temporary file and ends the run with status 1.
int outEnd(const OutputFileKind &kind, int report);

// 1 when the system clock can be read as UTC and so can name the files.
int outClockReadable(void);

// Drops an open temporary file without renaming it and forgets the
// pending bytes (tests only).
void resetOutputFile(void);

#endif
