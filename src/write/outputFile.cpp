// outputFile.cpp - naming, filling and durably replacing the output files
// of a run, all of them together.
//
// One file is open at a time.  Its bytes gather in a large buffer, line
// ends already CR LF, and go to a temporary file of a unique name beside
// the final one (mkostemp), created with the permissions a plain create
// would give (0666 less the umask).  Completing the file syncs its data;
// committing the set renames every temporary file onto its final name
// under an exclusive flock on the directory and then syncs the directory
// once.  A power cut therefore leaves the earlier files or the complete
// new ones (and perhaps a *.tmp.* file), never a partial final file.
#include "write/outputFile.hpp"

#include "sys/messages.hpp"
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <initializer_list>

#include "geo/calcs.hpp"

static const size_t OUT_BUF_SIZE = 1 << 18; // bytes gathered per write
static const off_t SYNC_STEP = 1 << 22;     // bytes written between two starts of writeback
static const int MAX_PRECISION = 40;        // most decimals a %f or %g may ask for
// Room for one number: the largest double has 309 integer digits, plus
// sign, point and MAX_PRECISION decimals.
static const size_t FIELD_SIZE = 400;
static_assert(OUT_BUF_SIZE > 2 * FIELD_SIZE, "a number must fit the buffer");
// The most files of one set: the four files, the map, the GeoJSON, the GPX.
static const int MAX_SET_FILES = 7;
// The most temporary files at a time: a set's and one of outWriteFileAtomic.
static const int MAX_TEMPS = MAX_SET_FILES + 1;
// Appended to a final name for its temporary file; mkostemp fills the Xs.
static const char TMP_SUFFIX[] = ".tmp.XXXXXX";
// Every extension a run may write.  A file of the run's stem with one the
// run does not write stays beside the new set, and is reported.
static const char *const RUN_EXTS[] = {"cfg", "wpt", "pts", "csv", "svg", "geojson", "gpx"};
static const int RUN_EXT_COUNT = sizeof RUN_EXTS / sizeof RUN_EXTS[0];

// One file of the set.
struct SetFile {
    const OutputFileKind *kind; // its texts
    int report;                 // 1: print its "Wrote" line
    char *finalName;            // stem and extension
    char *tmpName;              // the temporary file; null once renamed or removed
    int otherMinute;            // 1: the final name holds a file written before this minute
    time_t otherTime;           // that file's modification time, UTC seconds
};

// The set being written.
static struct {
    int open;                     // 1 from the first file (or outBeginSet) to the commit
    int explicitSet;              // 1: begun by outBeginSet; 0: a file of its own
    time_t clock;                 // the clock reading that names every file, UTC seconds
    char stem[STEM_SIZE];         // the stem of that reading, ending in the dot
    int dirFd;                    // the directory, to lock and sync; -1 until the first file
    int count;                    // files begun
    SetFile files[MAX_SET_FILES]; // in writer order
    int stays[RUN_EXT_COUNT];     // 1: a file of the stem with that extension stays beside the set
} set = {0, 0, 0, {0}, -1, 0, {}, {0}};

static std::vector<std::string> committedNames; // the last set's final names, in writer order

// The one output file open at a time.
static struct {
    int fd;                 // temporary file, -1 when none is open
    int failed;             // a write or a conversion has failed
    int err;                // errno of the first failure
    off_t written;          // bytes written to the file so far
    off_t synced;           // of those, bytes already on their way to the disk
    size_t used;            // bytes waiting in buf
    char buf[OUT_BUF_SIZE]; // pending bytes, line ends already CR LF
} out = {-1, 0, 0, 0, 0, 0, {0}};

// The temporary files that exist now, for the exit and signal paths.  A
// slot changes only while the stop signals are blocked, so the handler
// finds a complete name or null.
static char *volatile liveTemps[MAX_TEMPS];

// The high bit of each zero byte of x, and maybe of bytes above the
// lowest zero byte: the lowest set bit always marks the lowest zero byte
// (x86-64 reads the first byte of a word into its lowest bits).
static inline uint64_t zeroBytes(uint64_t x)
{
    return (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
}

// The byte c in each of the eight bytes of a word.
static constexpr uint64_t SPREAD(char c)
{
    return 0x0101010101010101ULL * static_cast<unsigned char>(c);
}

static void prepareStops(void);
static void stopOnSignal(int sig);
static void blockStops(sigset_t *old);
static void restoreSignals(const sigset_t *old);
static int readClock(void);
static time_t minuteSeconds(time_t t);
static int checkFinalName(const char *name, int *exists, time_t *mtime, const char **why);
static int createTemporary(const char *finalName, char **tmpName);
static void forgetTemporary(char **tmpName);
static void removeTemporary(char **tmpName);
static void removeTemporaries(void);
static void freeSet(void);
[[noreturn]] static void failOpen(const OutputFileKind &kind, const char *name, int err);
[[noreturn]] static void failOpenWhy(const OutputFileKind &kind, const char *name, const char *why);
[[noreturn]] static void failWrite(const OutputFileKind &kind, const char *name, int err);
[[noreturn]] static void failRename(int failed, int err);
[[noreturn]] static void failDirectorySync(int err);
static int syncDirectory(int dirFd);
static void findStayingFiles(void);
static void printSetWarnings(void);
static void outFlush(void);
static inline void putRaw(const char *bytes, size_t len);
static void putText(const char *text, size_t len);
static void putField(const char *text, size_t len, int width);
static const char *putConversion(const char *f, va_list *ap);
static std::to_chars_result toFixed(char *first, char *last, double v, int prec);

void outBeginSet(void)
{
    prepareStops();
    freeSet();
    if (readClock() != 0) {
        fail("CLOCK_UNREADABLE", "\n*** CANNOT READ THE SYSTEM CLOCK AS UTC: CANNOT NAME THE OUTPUT FILES ***\n");
    }
    set.open = 1;
    set.explicitSet = 1;
}

const char *outBegin(const OutputFileKind &kind)
{
    prepareStops();
    if (!set.open) {
        // A file of its own, named after the clock as it starts.
        if (readClock() != 0) {
            fail("CLOCK_UNREADABLE", "\n*** CANNOT READ THE SYSTEM CLOCK AS UTC: CANNOT NAME THE OUTPUT FILES ***\n");
        }
        set.open = 1;
        set.explicitSet = 0;
    }
    // The stem holds at most 14 characters and the extension is short:
    // a name that does not fit (or an eighth file) cannot be created.
    char name[STEM_SIZE + 16];
    const int fits = snprintf(name, sizeof name, "%s%s", set.stem, kind.ext) < static_cast<int>(sizeof name);
    if (!fits || set.count == MAX_SET_FILES)
        failOpen(kind, name, fits ? EMFILE : ENAMETOOLONG);
    SetFile &f = set.files[set.count];
    f = SetFile{&kind, 0, strdup(name), nullptr, 0, 0};
    if (f.finalName == nullptr)
        failOpen(kind, name, ENOMEM);
    set.count++;
    if (set.dirFd < 0) {
        set.dirFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (set.dirFd < 0)
            failOpen(kind, name, errno);
    }
    int exists = 0;
    time_t mtime = 0;
    const char *why = nullptr;
    if (checkFinalName(name, &exists, &mtime, &why) != 0)
        failOpenWhy(kind, name, why);
    out.fd = createTemporary(name, &f.tmpName);
    if (out.fd < 0)
        failOpen(kind, name, errno);
    out.failed = 0;
    out.err = 0;
    out.written = 0;
    out.synced = 0;
    out.used = 0;
    return f.finalName;
}
void outPrintfLen(const char *fmt, size_t fmtLen, ...)
{
    va_list ap;
    va_start(ap, fmtLen);
    // The literal text goes straight into the buffer, eight bytes at a
    // time while none of them is a '%' or a line feed, each line feed as
    // CR LF; room for all of it is made once (and again after each
    // conversion).  A conversion goes through putConversion.
    const size_t len = fmtLen;
    const size_t room = 2 * len;
    if (room > OUT_BUF_SIZE - FIELD_SIZE) {
        putText(fmt, len); // no format of a conversion is that long: plain text
        va_end(ap);
        return;
    }
    if (OUT_BUF_SIZE - out.used < room)
        outFlush();
    char *d = out.buf + out.used;
    const char *f = fmt;
    const char *const end = fmt + len;
    while (f < end) {
        while (end - f >= 8) {
            uint64_t word;
            memcpy(&word, f, 8);
            memcpy(d, &word, 8); // all eight, though only the bytes before a stop count
            const uint64_t stops = zeroBytes(word ^ SPREAD('%')) | zeroBytes(word ^ SPREAD('\n'));
            if (stops != 0) {
                const int before = __builtin_ctzll(stops) / 8; // bytes before the first stop
                d += before;
                f += before;
                break;
            }
            d += 8;
            f += 8;
        }
        if (f == end)
            break;
        const char c = *f++;
        if (c == '\n') {
            *d++ = '\r';
            *d++ = '\n';
        } else if (c == '%') {
            out.used = static_cast<size_t>(d - out.buf);
            f = putConversion(f, &ap);
            if (OUT_BUF_SIZE - out.used < room)
                outFlush();
            d = out.buf + out.used;
        } else {
            *d++ = c;
        }
    }
    out.used = static_cast<size_t>(d - out.buf);
    va_end(ap);
}

// Length of the well-formed UTF-8 sequence of a byte 0x80 or above at
// s (2 to 4), or 0 when it is not one: no overlong form, no surrogate,
// nothing above U+10FFFF.
static int utf8Sequence(const unsigned char *s)
{
    const unsigned c = s[0];
    int n;
    unsigned min;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    unsigned long v = c & (0x7F >> n);
    for (int i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (s[i] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    return n;
}

void outXmlText(const char *text)
{
    for (const char *c = text; *c != '\0'; c++) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u >= 0x80) {
            const int n = utf8Sequence(reinterpret_cast<const unsigned char *>(c));
            if (n == 0) {
                outPrintf("\xEF\xBF\xBD"); // U+FFFD REPLACEMENT CHARACTER
            } else {
                for (int i = 0; i < n; i++)
                    outPrintf("%c", c[i]);
                c += n - 1;
            }
            continue;
        }
        switch (*c) {
        case '&': outPrintf("&amp;"); break;
        case '<': outPrintf("&lt;"); break;
        case '>': outPrintf("&gt;"); break;
        case '"': outPrintf("&quot;"); break;
        case '\'': outPrintf("&apos;"); break;
        default:
            if (static_cast<unsigned char>(*c) >= 0x20)
                outPrintf("%c", *c);
            break;
        }
    }
}

int outEnd(const OutputFileKind &kind, int report)
{
    SetFile &f = set.files[set.count - 1];
    outFlush();
    if (!out.failed && fsync(out.fd) != 0) {
        out.failed = 1;
        out.err = errno;
    }
    if (close(out.fd) != 0 && !out.failed) {
        out.failed = 1;
        out.err = errno;
    }
    out.fd = -1;
    if (out.failed)
        failWrite(kind, f.finalName, out.err);
    f.report = report;
    if (!set.explicitSet)
        outCommitSet();
    return 0;
}

void outCommitSet(void)
{
    if (set.count == 0) {
        freeSet();
        return;
    }
    const SetFile &first = set.files[0];
    // One run at a time renames into the directory.  The lock belongs to
    // the directory's descriptor: closing it, or the end of the process,
    // releases it.
    while (flock(set.dirFd, LOCK_EX) != 0)
        if (errno != EINTR)
            failWrite(*first.kind, first.finalName, errno);
    // Nothing is replaced before every final name has been found fit.
    for (int i = 0; i < set.count; i++) {
        SetFile &f = set.files[i];
        int exists = 0;
        time_t mtime = 0;
        const char *why = nullptr;
        if (checkFinalName(f.finalName, &exists, &mtime, &why) != 0)
            failOpenWhy(*f.kind, f.finalName, why);
        // A file last written at another minute than the clock reading
        // belongs to a run of another minute whose stem is the same; one
        // written within this minute is a rerun's, replaced silently.
        const time_t minuteStart = set.clock - minuteSeconds(set.clock);
        f.otherMinute = set.explicitSet && exists && (mtime < minuteStart || mtime >= minuteStart + 60);
        f.otherTime = mtime;
    }
    findStayingFiles();
    sigset_t old;
    blockStops(&old);
    for (int i = 0; i < set.count; i++) {
        SetFile &f = set.files[i];
        if (rename(f.tmpName, f.finalName) != 0)
            failRename(i, errno);
        forgetTemporary(&f.tmpName);
    }
    if (syncDirectory(set.dirFd) != 0)
        failDirectorySync(errno);
    flock(set.dirFd, LOCK_UN);
    close(set.dirFd);
    set.dirFd = -1;
    restoreSignals(&old);
    printSetWarnings();
    committedNames.clear();
    for (int i = 0; i < set.count; i++) {
        const SetFile &f = set.files[i];
        if (f.report != 0)
            printf("%s%s%s", f.kind->wroteBefore, f.finalName, f.kind->wroteAfter);
        committedNames.push_back(f.finalName);
    }
    freeSet();
}

const std::vector<std::string> &outSetNames(void)
{
    return committedNames;
}

int outWriteFileAtomic(const char *path, const void *data, size_t len)
{
    prepareStops();
    // The directory of path: what stands before its last '/', or ".".
    const char *const slash = strrchr(path, '/');
    char *const dir = slash == nullptr ? strdup(".")
                      : slash == path  ? strdup("/")
                                       : strndup(path, static_cast<size_t>(slash - path));
    if (dir == nullptr) {
        errno = ENOMEM;
        return 1;
    }
    const int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = errno;
    free(dir);
    if (dirFd < 0) {
        errno = err;
        return 1;
    }
    int exists = 0;
    time_t mtime = 0;
    const char *why = nullptr;
    char *tmpName = nullptr;
    const int fd = checkFinalName(path, &exists, &mtime, &why) != 0 ? -1 : createTemporary(path, &tmpName);
    if (fd < 0) {
        err = errno;
        close(dirFd);
        errno = err;
        return 1;
    }
    int failed = 0;
    const char *p = static_cast<const char *>(data);
    size_t left = len;
    while (left > 0 && !failed) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            failed = 1;
        } else {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    if (!failed && fsync(fd) != 0) {
        err = errno;
        failed = 1;
    }
    if (close(fd) != 0 && !failed) {
        err = errno;
        failed = 1;
    }
    while (!failed && flock(dirFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            err = errno;
            failed = 1;
        }
    }
    if (!failed && checkFinalName(path, &exists, &mtime, &why) != 0) {
        err = errno;
        failed = 1;
    }
    if (!failed) {
        sigset_t old;
        blockStops(&old);
        if (rename(tmpName, path) != 0) {
            err = errno;
            failed = 1;
        } else {
            forgetTemporary(&tmpName);
        }
        restoreSignals(&old);
    }
    if (!failed && syncDirectory(dirFd) != 0) {
        err = errno;
        failed = 1;
    }
    if (tmpName != nullptr)
        removeTemporary(&tmpName);
    close(dirFd); // and with it the lock
    if (failed) {
        errno = err;
        return 1;
    }
    return 0;
}

int outClockReadable(void)
{
    char *const stem = fileName();
    free(stem);
    return stem != nullptr;
}

void resetOutputFile(void)
{
    committedNames.clear();
    if (out.fd >= 0)
        close(out.fd);
    out.fd = -1;
    freeSet();
    out.used = 0;
    out.failed = 0;
    out.err = 0;
}

// Makes the run's temporary files go away with it: at exit, and on
// SIGINT, SIGTERM and SIGHUP.  A signal that was ignored when the run
// started (nohup, a background job) stays ignored.  Does its work once.
static void prepareStops(void)
{
    static int prepared = 0;
    if (prepared)
        return;
    prepared = 1;
    atexit(removeTemporaries);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = stopOnSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&sa.sa_mask, sig); // one handler at a time
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    }
}

// The handler of SIGINT, SIGTERM and SIGHUP: removes the temporary files
// that exist, then ends the run as the signal would, by its default
// action (delivered as the handler returns).  Async-signal-safe: unlink,
// signal and raise only.
static void stopOnSignal(int sig)
{
    for (int i = 0; i < MAX_TEMPS; i++) {
        const char *const name = liveTemps[i];
        if (name != nullptr)
            unlink(name);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Holds SIGINT, SIGTERM and SIGHUP back until restoreSignals; *old
// receives the mask to restore.
static void blockStops(sigset_t *old)
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, old);
}

// Restores the signal mask that blockStops saved; a held-back signal is
// delivered now.
static void restoreSignals(const sigset_t *old)
{
    sigprocmask(SIG_SETMASK, old, nullptr);
}

// Reads the clock once for the set: its time and stem.  Returns 0, or 1
// when the clock cannot be read as UTC or gives no four-digit year.
static int readClock(void)
{
    const time_t now = time(nullptr);
    struct tm utc;
    if (now == static_cast<time_t>(-1) || gmtime_r(&now, &utc) == nullptr || buildStem(&utc, set.stem) != 0)
        return 1;
    set.clock = now;
    return 0;
}

// The seconds of t past the start of its UTC minute, 0 to 59 (also
// before 1970).
static time_t minuteSeconds(time_t t)
{
    return (t % 60 + 60) % 60;
}

// Whether a file may be put in place under name: 0 when nothing is there
// (*exists 0) or a regular file is (*exists 1, *mtime its modification
// time, UTC seconds).  1 with errno set and *why the one-line reason when
// it cannot be looked at (the system's reason), or when a directory
// (EISDIR, "Is a directory") or anything else but a regular file holds
// the name (EEXIST, and a reason that names what is there: "a FIFO is in
// the way", "a symbolic link is in the way", ...).
static int checkFinalName(const char *name, int *exists, time_t *mtime, const char **why)
{
    struct stat st;
    *exists = 0;
    // fstatat without following a link: the file's own times, as the
    // system keeps them.
    if (fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return 0;
        *why = strerror(errno);
        return 1;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        *why = strerror(errno);
        return 1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = S_ISLNK(st.st_mode)                         ? "a symbolic link is in the way"
               : S_ISFIFO(st.st_mode)                      ? "a FIFO is in the way"
               : S_ISSOCK(st.st_mode)                      ? "a socket is in the way"
               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device is in the way"
                                                            : "something other than a regular file is in the way";
        errno = EEXIST;
        return 1;
    }
    *exists = 1;
    *mtime = st.st_mtime;
    return 0;
}

// Creates a new temporary file beside finalName, with the permissions a
// plain create would give, and lists it for the exit and signal paths.
// Returns its descriptor and its name in *tmpName (for the caller to
// hand to removeTemporary), or -1 with errno set and nothing created.
static int createTemporary(const char *finalName, char **tmpName)
{
    const size_t len = strlen(finalName);
    char *const name = static_cast<char *>(malloc(len + sizeof TMP_SUFFIX));
    if (name == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    memcpy(name, finalName, len);
    memcpy(name + len, TMP_SUFFIX, sizeof TMP_SUFFIX);
    // Created and listed with the signals held back, so that no signal
    // finds the file there but not listed.
    sigset_t old;
    blockStops(&old);
    const int fd = mkostemp(name, O_CLOEXEC);
    const int err = errno;
    int listed = 0;
    for (int i = 0; fd >= 0 && i < MAX_TEMPS && !listed; i++) {
        if (liveTemps[i] == nullptr) {
            liveTemps[i] = name;
            listed = 1;
        }
    }
    restoreSignals(&old);
    if (fd < 0) {
        free(name);
        errno = err;
        return -1;
    }
    *tmpName = name;
    if (!listed) { // more temporary files at once than a run makes
        close(fd);
        removeTemporary(tmpName);
        errno = EMFILE;
        return -1;
    }
    // mkostemp creates the file private (0600); give it what a plain
    // create would: 0666 less the umask.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        const int chmodErr = errno;
        close(fd);
        removeTemporary(tmpName);
        errno = chmodErr;
        return -1;
    }
    return fd;
}

// Takes the temporary file *tmpName off the list, once it has been
// renamed onto its final name, and frees and clears its name.  Does
// nothing when *tmpName is null.
static void forgetTemporary(char **tmpName)
{
    char *const name = *tmpName;
    if (name == nullptr)
        return;
    sigset_t old;
    blockStops(&old);
    for (int i = 0; i < MAX_TEMPS; i++)
        if (liveTemps[i] == name)
            liveTemps[i] = nullptr;
    restoreSignals(&old);
    free(name);
    *tmpName = nullptr;
}

// Removes the temporary file *tmpName from the disk, then forgets it as
// forgetTemporary does.  Does nothing when *tmpName is null.
static void removeTemporary(char **tmpName)
{
    if (*tmpName == nullptr)
        return;
    sigset_t old;
    blockStops(&old);
    unlink(*tmpName);
    forgetTemporary(tmpName);
    restoreSignals(&old);
}

// Closes the open file and removes every temporary file of the set;
// never touches any other file.
static void removeTemporaries(void)
{
    if (out.fd >= 0)
        close(out.fd);
    out.fd = -1;
    for (int i = 0; i < set.count; i++)
        removeTemporary(&set.files[i].tmpName);
}

// Removes what is left of the set and forgets it.
static void freeSet(void)
{
    removeTemporaries();
    for (int i = 0; i < set.count; i++)
        free(set.files[i].finalName);
    if (set.dirFd >= 0)
        close(set.dirFd);
    set.dirFd = -1;
    set.count = 0;
    set.open = 0;
    set.explicitSet = 0;
}

// The failure to create or put in place a file: the fixed line, the
// system's reason on a line of its own, status 1.  Every temporary file
// of the run goes first, so no earlier file is replaced.
[[noreturn]] static void failOpen(const OutputFileKind &kind, const char *name, int err)
{
    failOpenWhy(kind, name, strerror(err));
}

// As failOpen, with the reason given as text.
[[noreturn]] static void failOpenWhy(const OutputFileKind &kind, const char *name, const char *why)
{
    removeTemporaries();
    noteFailure("CANNOT_OPEN_OUTPUT", "cannot open %s output file %s ", kind.what, name);
    printf("\n%s\n", why);
    failExit();
}

// The failure to write, sync or rename a file: as failOpen.
[[noreturn]] static void failWrite(const OutputFileKind &kind, const char *name, int err)
{
    removeTemporaries();
    noteFailure("CANNOT_WRITE_OUTPUT", "cannot write %s output file %s ", kind.what, name);
    printf("\n%s\n", strerror(err));
    failExit();
}

// The failure of the rename of set file `failed` (errno err), the
// renames before it done: the "cannot write" line of that file and the
// system's reason as failWrite prints them, then, when files were
// already put in place, a line that names them:
//   files already replaced: NAME NAME ...
// The directory is synced first (as far as it can be), so that those
// stay in place; the files after the failed one are left as they were.
// Status 1.
[[noreturn]] static void failRename(int failed, int err)
{
    if (failed == 0)
        failWrite(*set.files[0].kind, set.files[0].finalName, err);
    syncDirectory(set.dirFd);
    removeTemporaries();
    const SetFile &f = set.files[failed];
    noteFailure("CANNOT_WRITE_OUTPUT", "cannot write %s output file %s ", f.kind->what, f.finalName);
    printf("\n%s\n", strerror(err));
    printf("files already replaced:");
    for (int i = 0; i < failed; i++)
        printf(" %s", set.files[i].finalName);
    printf("\n");
    failExit();
}

// The failure of the directory sync after every rename (errno err):
//   cannot sync the directory of output files NAME NAME ... 
//   the files are in place but the directory could not be synced: REASON
// (the second line in place of the system's reason alone).  No "Wrote"
// line; status 1.
[[noreturn]] static void failDirectorySync(int err)
{
    noteFailure("DIRECTORY_SYNC", "cannot sync the directory of output files");
    for (int i = 0; i < set.count; i++)
        printf(" %s", set.files[i].finalName);
    printf(" \nthe files are in place but the directory could not be synced: %s\n", strerror(err));
    failExit();
}

// Syncs the directory, so that the renames in it survive a power cut.
// Returns 0, or 1 with errno set.  A file system that cannot sync a
// directory says EINVAL; the renames are then as durable as that file
// system makes them.
static int syncDirectory(int dirFd)
{
    return fsync(dirFd) == 0 || errno == EINVAL ? 0 : 1;
}

// Marks in set.stays the files of the stem that a run may write but this
// one does not, and that are there: they stay beside the new set.  Only
// for a set begun by outBeginSet.
static void findStayingFiles(void)
{
    for (int e = 0; e < RUN_EXT_COUNT; e++) {
        int written = 0;
        for (int i = 0; i < set.count; i++)
            written = written || strcmp(set.files[i].kind->ext, RUN_EXTS[e]) == 0;
        char name[STEM_SIZE + 16];
        snprintf(name, sizeof name, "%s%s", set.stem, RUN_EXTS[e]);
        struct stat st;
        set.stays[e] = set.explicitSet && !written && lstat(name, &st) == 0;
    }
}

// Prints, for the set just put in place, a warning for each file that
// replaced one written before this minute under the same stem, and for each
// file of the stem that stays beside the set.
static void printSetWarnings(void)
{
    for (int i = 0; i < set.count; i++) {
        const SetFile &f = set.files[i];
        if (!f.otherMinute)
            continue;
        struct tm utc;
        char hhmm[16] = "??:??";
        if (gmtime_r(&f.otherTime, &utc) != nullptr)
            snprintf(hhmm, sizeof hhmm, "%02d:%02d", utc.tm_hour, utc.tm_min);
        warn(warnFacts("REPLACED_OTHER_MINUTE"), "replaced %s, last written at %s UTC: another minute gives the same file names\n",
               f.finalName, hhmm);
    }
    for (int e = 0; e < RUN_EXT_COUNT; e++) {
        if (set.stays[e])
            warn(warnFacts("EARLIER_FILE_STAYS"), "%s%s of an earlier run stays beside the new files: this run does not write it\n",
                   set.stem, RUN_EXTS[e]);
    }
}

// Writes out the pending bytes and starts their way to the disk, so that
// the sync at the end waits only for the last of them.  Marks the file
// failed on any write error.
static void outFlush(void)
{
    size_t done = 0;
    while (done < out.used && !out.failed) {
        const ssize_t n = write(out.fd, out.buf + done, out.used - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.failed = 1;
            out.err = n < 0 ? errno : EIO;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    out.written += static_cast<off_t>(done);
    // Every SYNC_STEP bytes, a hint (its failure is the final sync's to
    // report): start writing what came since the last one.
    if (out.written - out.synced >= SYNC_STEP) {
        sync_file_range(out.fd, out.synced, out.written - out.synced, SYNC_FILE_RANGE_WRITE);
        out.synced = out.written;
    }
    out.used = 0;
}

// Appends bytes as they are.
static inline void putRaw(const char *bytes, size_t len)
{
    if (len <= OUT_BUF_SIZE - out.used) {
        memcpy(out.buf + out.used, bytes, len);
        out.used += len;
        return;
    }
    while (len > OUT_BUF_SIZE - out.used) {
        const size_t room = OUT_BUF_SIZE - out.used;
        memcpy(out.buf + out.used, bytes, room);
        out.used += room;
        bytes += room;
        len -= room;
        outFlush();
    }
    memcpy(out.buf + out.used, bytes, len);
    out.used += len;
}

// Appends text, storing each line feed as CR LF.
static void putText(const char *text, size_t len)
{
    const char *const end = text + len;
    while (text < end) {
        const char *const lf = static_cast<const char *>(memchr(text, '\n', static_cast<size_t>(end - text)));
        if (lf == nullptr) {
            putRaw(text, static_cast<size_t>(end - text));
            return;
        }
        putRaw(text, static_cast<size_t>(lf - text));
        putRaw("\r\n", 2);
        text = lf + 1;
    }
}

// Appends text right-aligned in width with spaces, as printf pads.
static void putField(const char *text, size_t len, int width)
{
    static const char SPACES[] = "                                ";
    size_t pad = static_cast<size_t>(width) > len ? static_cast<size_t>(width) - len : 0;
    while (pad > 0) {
        const size_t n = pad < sizeof SPACES - 1 ? pad : sizeof SPACES - 1;
        putRaw(SPACES, n);
        pad -= n;
    }
    putText(text, len);
}

// Formats the conversion whose text starts at f (just after its '%') with
// the next argument of *ap, and returns the format text after it.  The
// numbers come from std::to_chars, which prints %d, %.<p>f and %.<p>g
// exactly as printf does in the C locale.  Anything else marks the file
// failed.
static const char *putConversion(const char *f, va_list *ap)
{
    if (*f == '%') {
        putRaw("%", 1);
        return f + 1;
    }
    int width = 0;
    while (*f >= '0' && *f <= '9' && width < 1000)
        width = width * 10 + (*f++ - '0');
    int prec = -1;
    if (*f == '.') {
        f++;
        prec = 0;
        while (*f >= '0' && *f <= '9' && prec <= MAX_PRECISION)
            prec = prec * 10 + (*f++ - '0');
    }
    if (OUT_BUF_SIZE - out.used < FIELD_SIZE)
        outFlush();
    char *const field = out.buf + out.used; // the number goes straight into the buffer
    char *const fieldEnd = out.buf + OUT_BUF_SIZE;
    std::to_chars_result r = {field, std::errc()};
    switch (*f) {
    case 'd':
        r = std::to_chars(field, fieldEnd, va_arg(*ap, int));
        break;
    case 'f':
        r = toFixed(field, fieldEnd, va_arg(*ap, double), prec < 0 ? 6 : prec);
        break;
    case 'g':
        r = std::to_chars(field, fieldEnd, va_arg(*ap, double), std::chars_format::general,
                          prec < 0 ? 6 : prec == 0 ? 1 : prec);
        break;
    case 'c':
        field[0] = static_cast<char>(va_arg(*ap, int));
        r.ptr = field + 1;
        break;
    case 's': {
        const char *const s = va_arg(*ap, const char *);
        if (s == nullptr || prec >= 0)
            break;
        putField(s, strlen(s), width);
        return f + 1;
    }
    default:
        break;
    }
    if (r.ptr == field || r.ec != std::errc() || prec > MAX_PRECISION) {
        if (!out.failed)
            out.err = EINVAL;
        out.failed = 1; // a conversion this formatter does not make
        return f + (*f != '\0' ? 1 : 0);
    }
    const size_t len = static_cast<size_t>(r.ptr - field);
    if (static_cast<size_t>(width) <= len) {
        out.used += len;
    } else {
        // Right-align: move the number out of the way and pad in front.
        char number[FIELD_SIZE];
        memcpy(number, field, len);
        putField(number, len, width);
    }
    return f + 1;
}

// Powers of ten that a double holds exactly, for toFixed.
static const double EXACT_POW10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Stores "%.<prec>f" of v in [first, last), as std::to_chars with
// chars_format::fixed and that precision does, which it calls for
// anything but the usual case.  The usual case, a value whose scaled
// magnitude |v| * 10^prec is below 2^52 with prec at most 9, is about
// six times faster this way: v * 10^prec is split exactly into the
// rounded product and its error (fma), which tell the nearest integer
// and, at an exact half, the tie to even; the integer's digits come from
// std::to_chars.  Returns as std::to_chars does.
static std::to_chars_result toFixed(char *first, char *last, double v, int prec)
{
    const double scale = prec <= 9 ? EXACT_POW10[prec] : 0.0;
    const double hi = std::fabs(v) * scale;
    if (!(hi < 4503599627370496.0) || last - first < 64) // 2^52; not finite, too large or prec > 9
        return std::to_chars(first, last, v, std::chars_format::fixed, prec);
    const double lo = std::fma(std::fabs(v), scale, -hi); // |v| * 10^prec - hi, exactly
    // Nearest integer, ties to even: adding and taking away 2^52 leaves
    // no fraction bits, and the sum rounds by the default rounding mode.
    double q = (hi + 4503599627370496.0) - 4503599627370496.0;
    const double d = hi - q;                               // exact
    if (d == 0.5 && lo > 0.0)
        q += 1.0; // above the half that the rounding took for a tie
    else if (d == -0.5 && lo < 0.0)
        q -= 1.0; // below it
    // The digits of q, with zeros in front so that at least one digit
    // stands before the point, then the point moved in: the digits go
    // one place right past it.  [first, last) has room for the longest
    // (sign, 16 digits, point) and more.
    char *p = first;
    if (std::signbit(v))
        *p++ = '-';
    const int count = static_cast<int>(std::to_chars(p, last, static_cast<uint64_t>(q)).ptr - p);
    int zeros = prec + 1 - count; // zeros to put in front
    if (zeros > 0) {
        memmove(p + zeros, p, static_cast<size_t>(count));
        memset(p, '0', static_cast<size_t>(zeros));
    } else {
        zeros = 0;
    }
    char *const digitsEnd = p + count + zeros;
    if (prec == 0)
        return {digitsEnd, std::errc()};
    for (char *c = digitsEnd; c > digitsEnd - prec; c--) // the prec decimals, one right
        *c = c[-1];
    digitsEnd[-prec] = '.';
    return {digitsEnd + 1, std::errc()};
}
