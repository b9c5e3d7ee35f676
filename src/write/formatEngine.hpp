// formatEngine.hpp - the printf engine that fills the open output file.
//
// The writers fill a file with outPrintf and outXmlText between
// outBegin and outEnd (outputFile.hpp, which includes this header).  The
// bytes gather in a buffer and go to the file's descriptor in large
// writes, each line feed stored as CR LF.  A write error or a conversion
// the engine does not make marks the file failed; outputFile learns it
// from fmtFinish and stops the run there.
//
// fmtOpen, fmtFinish, fmtAbandon and fmtForget belong to outputFile,
// which opens and completes the files: no writer calls them.
#ifndef FORMATENGINE_HPP
#define FORMATENGINE_HPP

#include <cstddef>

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

// Makes fd (a newly created, empty file) the file that outPrintf fills:
// nothing pending, nothing failed, nothing written yet.
void fmtOpen(int fd);

// Writes out what is pending, syncs the file's data and closes it.
// Returns 0, or 1 when a write, a conversion, the sync or the close
// failed; *err then receives the errno of the first failure (EINVAL for
// a conversion).
int fmtFinish(int *err);

// Closes the open file, if any, without writing what is pending (the
// exit path and a dropped set).  The pending bytes stay until fmtForget
// or the next fmtOpen.
void fmtAbandon(void);

// Forgets the pending bytes and any failure (after fmtAbandon).
void fmtForget(void);

#endif
