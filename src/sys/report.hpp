// report.hpp - the run report (--report FILE): one JSON document about
// the run, for scripts.
//
// The driver names the report first (reportBegin), then hands over what
// the run learns as it goes: the input read, the parameters as used, the
// route, each check's summary and the files written.  reportFinish
// writes the document at the end of the run; a run that stops through
// fail() writes it from the exit path with status "refused" and null for
// everything not reached.  The warnings and the error come from the
// messages module.
//
// The document is written to a temporary file beside FILE, synced and
// renamed onto it, so that no half-written report is ever seen.  With
// FILE "-" it goes to standard output, and every console line of the run
// goes to standard error instead, so that standard output holds only the
// JSON.
#ifndef REPORT_HPP
#define REPORT_HPP

#include <string>

#include <nlohmann/json.hpp>

// The document's version field: the program's version.
#ifndef LUROV_VERSION
#define LUROV_VERSION "1.0"
#endif

// Starts the report at path ("-": standard output): checks that a file
// can be created beside path by creating the temporary file now.
// Returns 0, or 1 with *why (the system's reason) when it cannot.
int reportBegin(const char *path, std::string *why);

// 1 when a report was asked for.
int reportWanted(void);

// The parts of the document, each replacing what was set before.
void reportSetInput(const std::string &file, const std::string &form, long count);
void reportSetParameters(const nlohmann::ordered_json &parameters);
void reportSetRoute(const nlohmann::ordered_json &route);
void reportSetCheck(const char *name, const nlohmann::ordered_json &summary);
void reportAddFile(const std::string &name);

// Writes the document with status "ok" or "warnings" (from the warnings
// printed) and puts it in place.  Returns 0, or 1 with *why.
int reportFinish(std::string *why);

// Writes the document of a stopped run (status "refused", the error from
// fail()).  Called on the way out of a failed run; does nothing when no
// report was asked for or it is already written.
void reportRefused(void);

// Forgets the report (tests only; see resetRunState).
void reportReset(void);

#endif
