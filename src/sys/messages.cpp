// messages.cpp - the one channel of the run's warnings and stops.
#include "sys/messages.hpp"

#include "sys/report.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

static std::vector<WarnRecord> warningList; // every warning printed, in order
static std::string errorCode;               // the stop's code, empty until fail()
static std::string errorMessage;            // the stop's message as printed

static std::string vformat(const char *format, va_list ap) __attribute__((format(printf, 1, 0)));

// The text of a printf format and its arguments.
static std::string vformat(const char *format, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    const int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, ap);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The text as the report keeps it: no final line feed, continuation
// lines without their indentation.
static std::string joinedLines(const std::string &text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find('\n', i);
        if (e == std::string::npos)
            e = text.size();
        size_t b = i;
        if (i != 0)
            while (b < e && text[b] == ' ')
                b++;
        if (!out.empty() || i != 0)
            out += '\n';
        out.append(text, b, e - b);
        i = e + 1;
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

void warn(const WarnFacts &facts, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = vformat(format, ap);
    va_end(ap);
    fputs("*** WARNING: ", stdout);
    fputs(text.c_str(), stdout);
    warningList.push_back({facts, joinedLines(text)});
}

void warnMore(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = vformat(format, ap);
    va_end(ap);
    fputs(text.c_str(), stdout);
    if (warningList.empty())
        return;
    std::string &m = warningList.back().message;
    m += '\n';
    m += joinedLines(text.substr(text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                                    : text.find_first_not_of(' ')));
}

void fail(const char *code, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = vformat(format, ap);
    va_end(ap);
    fputs(text.c_str(), stdout);
    errorCode = code;
    errorMessage = text;
    failExit();
}

void failExit(void)
{
    reportRefused();
    exit(1);
}

void noteFailure(const char *code, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = vformat(format, ap);
    va_end(ap);
    fputs(text.c_str(), stdout);
    errorCode = code;
    errorMessage = text;
}

// Memory kept back for the stop of an exhausted heap: the stop itself
// (its record, the report) allocates a little.
static const size_t OOM_RESERVE_BYTES = 1 << 20;
static void *oomReserve = malloc(OOM_RESERVE_BYTES);

void failOutOfMemory(void)
{
    // Called as the new handler: what is allocated from here on must not
    // come back here.  The reserve makes room for it; should even that
    // fail, the message is out and the status is 1 all the same.
    std::set_new_handler(nullptr);
    free(oomReserve);
    oomReserve = nullptr;
    fputs("\n*** OUT OF MEMORY ***\n", stdout);
    fflush(stdout);
    try {
        errorCode = "OUT_OF_MEMORY";
        errorMessage = "\n*** OUT OF MEMORY ***\n";
        reportRefused();
    } catch (const std::bad_alloc &) {
    }
    exit(1);
}

const std::vector<WarnRecord> &warnings(void)
{
    return warningList;
}

const std::string &failCode(void)
{
    return errorCode;
}

const std::string &failMessage(void)
{
    return errorMessage;
}

void showCapped(size_t count, const std::function<void(size_t i)> &item,
                const std::function<void(size_t n)> &rest)
{
    for (size_t i = 0; i < count && i < LIST_SHOWN; i++)
        item(i);
    if (count > LIST_SHOWN)
        rest(count - LIST_SHOWN);
}

std::string cappedList(const std::vector<std::string> &items, const char *sep)
{
    std::string out;
    showCapped(
        items.size(),
        [&](size_t i) {
            if (i != 0)
                out += sep;
            out += items[i];
        },
        [&out](size_t n) { out += " and " + std::to_string(n) + " more"; });
    return out;
}

void appendList(std::string *text, size_t count, const std::function<std::string(size_t)> &item,
                const char *sep)
{
    showCapped(
        count, [&](size_t i) { *text += (i == 0 ? " " : sep) + item(i); },
        [text](size_t n) { *text += " and " + std::to_string(n) + " more"; });
}

std::string printable(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

void messagesReset(void)
{
    warningList.clear();
    errorCode.clear();
    errorMessage.clear();
}
