// lineInput.cpp - the line reader, the decimal scanner and the
// waypoint-line parser.
#include "read/lineInput.hpp"

#include <sys/types.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

static const char *skipBlanks(const char *s);
static int isDigit(char c);

int readLine(FILE *fp, char **line, size_t *cap, size_t *len)
{
    errno = 0;
    const ssize_t got = getline(line, cap, fp);
    if (got < 0)
        return -1;
    size_t n = static_cast<size_t>(got);
    if (n > 0 && (*line)[n - 1] == '\n')
        (*line)[--n] = '\0';
    if (n > 0 && (*line)[n - 1] == '\r')
        (*line)[--n] = '\0';
    *len = n;
    return 0;
}

const char *scanDecimal(const char *s, double *v)
{
    const char *p = s;
    if (*p == '+' || *p == '-')
        p++;
    const char *const digits = p;
    while (isDigit(*p))
        p++;
    int count = static_cast<int>(p - digits);
    if (*p == '.') {
        p++;
        const char *const frac = p;
        while (isDigit(*p))
            p++;
        count += static_cast<int>(p - frac);
    }
    if (count == 0)
        return nullptr;
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-')
            q++;
        if (isDigit(*q)) {
            while (isDigit(*q))
                q++;
            p = q;
        }
    }
    // from_chars takes no plus sign; it reads the rest exactly, rounded to
    // the nearest double.
    const char *const start = *s == '+' ? s + 1 : s;
    const std::from_chars_result r = std::from_chars(start, p, *v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        *v = strtod(s, nullptr); // too large or too small: an infinity or zero of its sign
    return p;
}

int parseWaypointLine(const char *line, size_t len, double *lat, double *lon)
{
    if (memchr(line, '\0', len) != nullptr)
        return -1;
    const char *p = skipBlanks(line);
    if (*p == '\0' || *p == '#')
        return 1;
    p = scanDecimal(p, lat);
    if (p == nullptr)
        return -1;
    const char *const afterLat = p;
    p = skipBlanks(p);
    const int commaSeparated = *p == ',';
    if (commaSeparated)
        p = skipBlanks(p + 1);
    else if (p == afterLat)
        return -1; // no separator
    p = scanDecimal(p, lon);
    if (p == nullptr)
        return -1;
    const char *const afterLon = p;
    p = skipBlanks(p);
    // A comma-separated line may go on with more columns, as a CSV export
    // writes a name after the position ("36.80000, -121.90000, WP01").
    const int moreColumns = commaSeparated && *p == ',';
    if (*p != '\0' && !moreColumns && !(*p == '#' && p > afterLon))
        return -1;
    if (!(*lat >= -90.0 && *lat <= 90.0 && *lon >= -180.0 && *lon <= 180.0))
        return -1;
    return 0;
}

// Skips white space; returns the first other character.
static const char *skipBlanks(const char *s)
{
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\v' || *s == '\f')
        s++;
    return s;
}

static int isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int parseWhole(const char *text, long long lo, long long hi, long long *v)
{
    const char *p = text;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        p++;
    if (!isDigit(*p))
        return 1;
    // Beyond 19 digits every value is out of any long long bound; count
    // on without overflowing.
    unsigned long long magnitude = 0;
    bool huge = false;
    for (; isDigit(*p); p++) {
        if (magnitude > 922337203685477580ULL)
            huge = true;
        else
            magnitude = magnitude * 10 + static_cast<unsigned long long>(*p - '0');
    }
    if (*p != '\0')
        return 1;
    if (huge || magnitude > 9223372036854775807ULL)
        return 2;
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < lo || value > hi)
        return 2;
    *v = value;
    return 0;
}

int parseReal(const char *text, double lo, double hi, double *v)
{
    double value = 0.0;
    const char *const end = scanDecimal(text, &value);
    if (end == nullptr || *end != '\0')
        return 1;
    if (!std::isfinite(value) || value < lo || value > hi)
        return 2;
    *v = value;
    return 0;
}
