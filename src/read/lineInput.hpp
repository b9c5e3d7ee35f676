// lineInput.hpp - reading text a line at a time: the one line reader, the
// decimal-number scanner and the waypoint-line parser.
//
// The driver reads the waypoint file (and, in interactive mode, the file
// name) and the dialogue reads every reply through readLine; both take
// numbers with scanDecimal, so a number means the same everywhere.
#ifndef LINEINPUT_HPP
#define LINEINPUT_HPP

#include <cstddef>
#include <cstdio>

// Reads the next line of fp into *line (a malloc'd buffer of *cap bytes,
// grown as needed; start with null and 0, free when done) without its
// line feed and without a carriage return just before it, and stores its
// length in *len.  A last line without a line feed counts as a line.
// Returns 0 for a line, -1 at end of input or on a read error (ferror
// tells which; errno is ENOMEM when memory ran out).
int readLine(FILE *fp, char **line, size_t *cap, size_t *len);

// Reads a decimal number at s ([+-] digits [. digits] [e [+-] digits],
// at least one digit before the exponent) into *v, and returns the
// character after it, or null when s does not start with one.  A value
// beyond the range of a double reads as an infinity of its sign, one
// below its smallest as zero.  No hexadecimal, no "nan", no "inf".
const char *scanDecimal(const char *s, double *v);

// The one grammar of numbers given as option arguments.  A whole number
// is an optional sign and decimal digits; a real number is what
// scanDecimal reads, and nothing may follow either: no white space, no
// units, no hexadecimal, "inf" or "nan".  Each stores the value in *v
// and returns 0 when text is such a number within lo..hi (inclusive),
// 1 when it is no such number, 2 when it lies outside the bounds (a real
// beyond a double's range counts as outside).
int parseWhole(const char *text, long long lo, long long hi, long long *v);
int parseReal(const char *text, double lo, double hi, double *v);

// Classifies one line of the waypoint file (without its line end):
// returns 1 for a blank or comment line, 0 for a waypoint line (latitude
// and longitude, decimal degrees, stored), -1 for anything else.  A
// waypoint line holds a latitude within -90..90 and a longitude within
// -180..180, separated by white space or one comma, followed by nothing
// but white space or a comment; when the separator is a comma, further
// comma-separated columns may follow and are ignored.
int parseWaypointLine(const char *line, size_t len, double *lat, double *lon);

#endif
