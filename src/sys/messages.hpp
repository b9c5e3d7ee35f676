// messages.hpp - the one channel of the run's warnings and stops.
//
// Every "*** WARNING: " line of the console is printed by warn(), which
// also keeps a record of it (its code and the position, waypoint, leg or
// measure it is about) for the run report.  Every stop that ends the run
// with status 1 goes through fail(), which prints its message exactly as
// given and ends the process.  Both print to standard output.
//
// Lower modules may call warn() where they print a finding; they return
// a status rather than call fail(), so that the ways a run stops stay in
// the driver and the writers.
#ifndef MESSAGES_HPP
#define MESSAGES_HPP

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What a warning is about.  code is a stable upper-case name (listed in
// the manual page); the others are left at their "none" values when the
// warning does not print them.
struct WarnFacts {
    const char *code = "";   // e.g. "ON_LAND"
    int node = -1;           // waypoint number as written, -1: none
    int legFrom = -1;        // leg from this waypoint ...
    int legTo = -1;          // ... to this one, -1: none
    double lat = 0.0;        // position printed, decimal degrees, when hasPosition
    double lon = 0.0;
    bool hasPosition = false;
    double value = 0.0;      // the measure printed, when hasMeasure
    double limit = 0.0;      // the limit it is held against
    bool hasMeasure = false;
};

// The facts of the usual warnings: a code alone, a waypoint at a
// position, a leg, a measure against its limit.  Call sites add the rest
// by assignment.
inline WarnFacts warnFacts(const char *code)
{
    WarnFacts f;
    f.code = code;
    return f;
}
inline WarnFacts nodeFacts(const char *code, int node, double lat, double lon)
{
    WarnFacts f = warnFacts(code);
    f.node = node;
    f.lat = lat;
    f.lon = lon;
    f.hasPosition = true;
    return f;
}
inline WarnFacts legFacts(const char *code, int from, int to)
{
    WarnFacts f = warnFacts(code);
    f.legFrom = from;
    f.legTo = to;
    return f;
}
inline WarnFacts measureFacts(const char *code, double value, double limit)
{
    WarnFacts f = warnFacts(code);
    f.value = value;
    f.limit = limit;
    f.hasMeasure = true;
    return f;
}

// One warning as printed: its facts and its text without the
// "*** WARNING: " prefix and the final line feed.
struct WarnRecord {
    WarnFacts facts;
    std::string message;
};

// Prints "*** WARNING: " and the formatted text (which ends with its own
// line feed) on standard output and records it.
void warn(const WarnFacts &facts, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Prints a continuation line of the last warning (indented, ending with
// its line feed) and adds it to that warning's record, without its
// indentation.
void warnMore(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Prints the formatted text as given (it carries its own line feeds, or
// none) on standard output, records it as the run's error under code,
// and ends the process with status 1.
[[noreturn]] void fail(const char *code, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Prints and records the run's error as fail() does, but returns: for
// a stop that prints more (the help text) before it exits.
void noteFailure(const char *code, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Ends a run whose stop noteFailure has printed: the report, if asked
// for, is written, and the process exits with status 1.
[[noreturn]] void failExit(void);

// The one stop of an exhausted heap: "OUT OF MEMORY", status 1.
[[noreturn]] void failOutOfMemory(void);

// The warnings printed so far, in console order.
const std::vector<WarnRecord> &warnings(void);

// The run's error as recorded by fail(): its code (empty when none) and
// message.
const std::string &failCode(void);
const std::string &failMessage(void);

// Lists are shown in messages up to LIST_SHOWN items, then as a count:
// the warnings of a check (the first LIST_SHOWN findings of a kind, each
// on its line, then one line "... not listed above: N") and the lists
// inside one message ("a, b, ... j and 5 more").
constexpr size_t LIST_SHOWN = 10;

// The one way a capped list is shown: calls item(i) for each of the
// first LIST_SHOWN of count items in order (i from 0), then, when there
// are more, rest(n) once with the number n = count - LIST_SHOWN not
// shown.  Calls nothing for 0 items.
void showCapped(size_t count, const std::function<void(size_t i)> &item,
                const std::function<void(size_t n)> &rest);

// The text of a list of items as messages show them: the first
// LIST_SHOWN joined by sep, then "<sep-less> and N more" for the rest.
std::string cappedList(const std::vector<std::string> &items, const char *sep);

// Appends a list of count items to *text, as every message lists them:
// the first LIST_SHOWN, item(i) giving the i-th (from 0), each after
// a space for the first and sep for the others, then
// " and N more" for the rest.  Appends nothing for 0 items.
//     " 1, 2, 3"    " a, b, ... j and 5 more" (sep ", ")
void appendList(std::string *text, size_t count, const std::function<std::string(size_t)> &item,
                const char *sep = ", ");

// A copy of text with every byte below 0x20 and 0x7F shown as '?': for
// anything echoed from the command line or a file.
std::string printable(const std::string &text);

// Forgets every warning and the error (tests only; see resetRunState).
void messagesReset(void);

#endif
