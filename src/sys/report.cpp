// report.cpp - the run report (--report FILE).
#include "sys/report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sys/messages.hpp"

using ordered_json = nlohmann::ordered_json;

// Module state: one report a run.
struct ReportState {
    int wanted = 0;            // 1: --report was given
    int toStdout = 0;          // 1: the path is "-"
    int written = 0;           // 1: the document is in place
    int outFd = -1;            // "-": the original standard output
    std::string path;          // the report's final path
    std::string tempPath;      // its temporary file beside it, while it is written
    ordered_json input;        // null until the input is read
    ordered_json parameters;   // null until the options are checked
    ordered_json route;        // null until the route is planned
    ordered_json checks = ordered_json::object(); // shore, seaFloor, area, zones, coverage
    ordered_json files = ordered_json::array();   // plan files written
};
static ReportState state;

// The directory part of path with a slash, or "" for the current one.
static std::string directoryOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int reportBegin(const char *path, std::string *why)
{
    state.wanted = 1;
    state.path = path;
    for (const char *name : {"shore", "seaFloor", "area", "zones", "coverage"})
        state.checks[name] = nullptr;
    if (strcmp(path, "-") == 0) {
        state.toStdout = 1;
        fflush(stdout);
        state.outFd = fcntl(1, F_DUPFD_CLOEXEC, 3);
        if (state.outFd < 0 || dup2(2, 1) < 0) {
            state.wanted = 0;
            *why = strerror(errno);
            return 1;
        }
        return 0;
    }
    struct stat st;
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? "it is a directory" : "something other than a regular file is in the way";
        return 1;
    }
    // A file must be creatable beside path: try it now, before any plan
    // file is written, and leave nothing behind.
    std::string probe = directoryOf(state.path) + ".lurov-report.XXXXXX";
    const int fd = mkostemp(&probe[0], O_CLOEXEC);
    if (fd < 0) {
        state.wanted = 0;
        *why = strerror(errno);
        return 1;
    }
    close(fd);
    unlink(probe.c_str());
    return 0;
}

int reportWanted(void)
{
    return state.wanted;
}

void reportSetInput(const std::string &file, const std::string &form, long count)
{
    state.input = ordered_json::object();
    state.input["file"] = file;
    state.input["form"] = form;
    state.input["count"] = count;
}

void reportSetParameters(const ordered_json &parameters)
{
    state.parameters = parameters;
}

void reportSetRoute(const ordered_json &route)
{
    state.route = route;
}

void reportSetCheck(const char *name, const ordered_json &summary)
{
    state.checks[name] = summary;
}

void reportAddFile(const std::string &name)
{
    state.files.push_back(name);
}

// One warning's object: its code and text, then the facts it prints.
static ordered_json warningObject(const WarnRecord &w)
{
    ordered_json o = ordered_json::object();
    o["code"] = w.facts.code;
    o["message"] = w.message;
    if (w.facts.node >= 0)
        o["node"] = w.facts.node;
    if (w.facts.legFrom >= 0)
        o["leg"] = {w.facts.legFrom, w.facts.legTo};
    if (w.facts.hasPosition) {
        o["lat"] = w.facts.lat;
        o["lon"] = w.facts.lon;
    }
    if (w.facts.hasMeasure) {
        o["value"] = w.facts.value;
        o["limit"] = w.facts.limit;
    }
    return o;
}

// The whole document with the given status.
static std::string documentText(const char *status)
{
    ordered_json doc = ordered_json::object();
    doc["lurov"] = LUROV_VERSION;
    doc["status"] = status;
    doc["input"] = state.input;
    doc["parameters"] = state.parameters;
    const bool refused = strcmp(status, "refused") == 0;
    doc["files"] = refused ? ordered_json::array() : state.files;
    doc["route"] = state.route;
    ordered_json list = ordered_json::array();
    for (const WarnRecord &w : warnings())
        list.push_back(warningObject(w));
    doc["warnings"] = list;
    doc["checks"] = state.checks;
    if (failCode().empty()) {
        doc["error"] = nullptr;
    } else {
        ordered_json e = ordered_json::object();
        e["code"] = failCode();
        std::string m = failMessage();
        while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
            m.pop_back();
        const size_t first = m.find_first_not_of('\n');
        e["message"] = first == std::string::npos ? std::string() : m.substr(first);
        doc["error"] = e;
    }
    // Names from files may hold bytes that are not UTF-8: shown as U+FFFD.
    return doc.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
}

// Writes all of text to fd.  Returns 0, or 1 with errno set.
static int writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Writes the document and puts it in place.  Returns 0, or 1 with *why.
static int writeDocument(const char *status, std::string *why)
{
    const std::string text = documentText(status);
    state.written = 1;
    if (state.toStdout) {
        if (writeAll(state.outFd, text) != 0) {
            *why = strerror(errno);
            return 1;
        }
        return 0;
    }
    state.tempPath = directoryOf(state.path) + ".lurov-report.XXXXXX";
    const int fd = mkostemp(&state.tempPath[0], O_CLOEXEC);
    if (fd < 0) {
        *why = strerror(errno);
        state.tempPath.clear();
        return 1;
    }
    const mode_t mask = umask(0); // a new file's mode, as open would give it
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    int failed = 0;
    if (!failed)
        failed = writeAll(fd, text) != 0 || fsync(fd) != 0;
    const int saved = errno;
    if (close(fd) != 0 && !failed)
        failed = 1;
    if (!failed && rename(state.tempPath.c_str(), state.path.c_str()) != 0)
        failed = 1;
    if (failed) {
        *why = strerror(failed && saved != 0 ? saved : errno);
        unlink(state.tempPath.c_str());
        return 1;
    }
    state.tempPath.clear();
    return 0;
}

int reportFinish(std::string *why)
{
    if (!state.wanted || state.written)
        return 0;
    return writeDocument(warnings().empty() ? "ok" : "warnings", why);
}

void reportRefused(void)
{
    if (!state.wanted || state.written)
        return;
    std::string why;
    if (writeDocument("refused", &why) != 0)
        fprintf(stderr, "lurov: cannot write report file %s: %s\n", state.path.c_str(), why.c_str());
}

void reportReset(void)
{
    if (!state.tempPath.empty())
        unlink(state.tempPath.c_str());
    if (state.outFd >= 0)
        close(state.outFd);
    state = ReportState();
}
