// outputFile.cpp - naming, filling and durably replacing the output files
// of a run, all of them together.
//
// One file is open at a time.  formatEngine fills it (its bytes gather
// in a large buffer, line ends already CR LF) and writes it to a
// temporary file of a unique name beside the final one (mkostemp),
// created with the permissions a plain create would give (0666 less the
// umask).  Completing the file syncs its data;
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <ctime>
#include <initializer_list>

#include "geo/calcs.hpp"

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

// The temporary files that exist now, for the exit and signal paths.  A
// slot changes only while the stop signals are blocked, so the handler
// finds a complete name or null.
static char *volatile liveTemps[MAX_TEMPS];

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
    const int fd = createTemporary(name, &f.tmpName);
    if (fd < 0)
        failOpen(kind, name, errno);
    fmtOpen(fd);
    return f.finalName;
}

int outEnd(const OutputFileKind &kind, int report)
{
    SetFile &f = set.files[set.count - 1];
    int err = 0;
    if (fmtFinish(&err) != 0)
        failWrite(kind, f.finalName, err);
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
    fmtAbandon();
    freeSet();
    fmtForget();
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
    fmtAbandon();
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

