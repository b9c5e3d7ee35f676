// formatEngine.cpp - the printf engine of the output files: the bytes of
// the one open file gather in a large buffer, line ends stored as CR LF,
// numbers made by std::to_chars straight into it, and go to the file's
// descriptor in large writes.  outputFile opens, names, completes and
// puts the files in place; this module only fills the open one.
#include "write/formatEngine.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

static const size_t OUT_BUF_SIZE = 1 << 18; // bytes gathered per write
static const off_t SYNC_STEP = 1 << 22;     // bytes written between two starts of writeback
static const int MAX_PRECISION = 40;        // most decimals a %f or %g may ask for
// Room for one number: the largest double has 309 integer digits, plus
// sign, point and MAX_PRECISION decimals.
static const size_t FIELD_SIZE = 400;
static_assert(OUT_BUF_SIZE > 2 * FIELD_SIZE, "a number must fit the buffer");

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

static void outFlush(void);
static inline void putRaw(const char *bytes, size_t len);
static void putText(const char *text, size_t len);
static void putField(const char *text, size_t len, int width);
static const char *putConversion(const char *f, va_list *ap);
static std::to_chars_result toFixed(char *first, char *last, double v, int prec);

void fmtOpen(int fd)
{
    out.fd = fd;
    out.failed = 0;
    out.err = 0;
    out.written = 0;
    out.synced = 0;
    out.used = 0;
}

int fmtFinish(int *err)
{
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
    *err = out.err;
    return out.failed;
}

void fmtAbandon(void)
{
    if (out.fd >= 0)
        close(out.fd);
    out.fd = -1;
}

void fmtForget(void)
{
    out.used = 0;
    out.failed = 0;
    out.err = 0;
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
