// test_docs.cpp - keeps the manual page and the README true to the program.
//
// - The manual page renders without a single groff warning.
// - Every option of the program's option table (read from the source, so
//   that a new option without documentation fails here) has an entry in
//   the manual page's OPTIONS, with its short form, argument and default,
//   and appears in the README, a parameter in its parameter table.
// - Every "./build/lurov ..." command of the README's Usage section runs
//   and succeeds; a ```text block right after its ```sh block is its
//   console output.
// - Every "$ lurov ..." command of the manual page's EXAMPLES section
//   prints the lines that follow it, with the exit status of a
//   "$ echo $?" line (0 otherwise).
// - Every message of the program that stops a run appears in the manual
//   page's EXIT STATUS section, and every warning in the manual page.
// - Every code of the report schema (docs/report.schema.json) has an
//   entry in the manual page's REPORT section, and every code in the
//   sources is one of the schema's.
// - Every file excerpt of the manual page marked
//   `.\" example file NAME from: lurov ARGS` stands in the file NAME that
//   the run writes, in order; a line "..." stands for lines left out.
//
// Commands run in a scratch directory holding a copy of examples/, with
// the clock at 03:07 UTC on 6 January 2014, exactly as written after the
// program name.  Trailing blanks, invisible in both documents, are not
// compared.
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "run_lurov.hpp"

namespace {

const std::string SRC = LUROV_SOURCE_DIR;
const std::string MAN_PAGE = SRC + "/man/lurov.1";
const std::string README = SRC + "/README.md";
const std::string FROZEN_TIME = "2014-01-06 03:07:00";
const std::string STEM = "2014_5_37."; // the file stem at FROZEN_TIME

std::vector<std::string> splitLines(const std::string &text, const std::string &eol = "\n")
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(eol, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + eol.size();
    }
    return lines;
}

std::string rstrip(const std::string &s)
{
    size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t'))
        --end;
    return s.substr(0, end);
}

std::vector<std::string> rstripAll(std::vector<std::string> lines)
{
    for (auto &line : lines)
        line = rstrip(line);
    return lines;
}

// Runs a shell command; returns its exit status and, through *err, what
// it wrote on standard error.
int runShell(const std::string &cmd, std::string *err)
{
    const std::string full = cmd + " 2>&1 >/dev/null";
    FILE *p = popen(full.c_str(), "r");
    if (p == nullptr)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        err->append(buf, n);
    const int ws = pclose(p);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

// Runs lurov with the arguments of a documented command line in a fresh
// scratch directory with its own copy of examples/.
LurovResult runDocumented(const std::string &args)
{
    for (const char c : std::string("|;&<>$`\"'\\*?"))
        EXPECT_EQ(args.find(c), std::string::npos)
            << "documented command uses shell syntax: " << args;
    LurovRun run;
    run.shoreDistance = true; // as an operator runs it
    run.args = words(args);
    run.fakeTime = FROZEN_TIME;
    run.shellPrefix = "cp -R '" + SRC + "/examples' . &&";
    return runLurov(run);
}

// One line of a roff example block as it prints.
std::string unescapeRoff(const std::string &line)
{
    std::string out;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == '-') {
            out += '-';
        } else if (next == 'e') {
            out += '\\';
        } else if (next == '&') {
        } else if (line.compare(i + 1, 3, "(aq") == 0) {
            out += '\'';
            i += 2;
        } else {
            ADD_FAILURE() << "escape the doc tests do not know in an example: " << line;
            out += line[i];
            continue;
        }
        i++;
    }
    return out;
}

std::string manPage()
{
    return readFile(MAN_PAGE);
}

std::string readme()
{
    return readFile(README);
}

// The lines of one ".SH NAME" section of the manual page, without the
// heading.
std::vector<std::string> manSection(const std::string &name)
{
    std::vector<std::string> section;
    bool inside = false;
    for (const auto &line : splitLines(manPage())) {
        if (startsWith(line, ".SH ")) {
            std::string title = line.substr(4);
            if (!title.empty() && title.front() == '"')
                title = title.substr(1, title.size() - 2);
            inside = title == name;
            continue;
        }
        if (inside)
            section.push_back(line);
    }
    return section;
}

// The text of one "## Title" section of the README, without the heading.
std::string readmeSection(const std::string &title)
{
    std::string section;
    bool inside = false;
    for (const auto &line : splitLines(readme())) {
        if (startsWith(line, "## ")) {
            inside = line == "## " + title;
            continue;
        }
        if (inside)
            section += line + "\n";
    }
    return section;
}

// The letters of the short options, from the getopt_long call.
std::string shortOptions()
{
    const std::string source = readFile(SRC + "/src/lurov.cpp");
    std::smatch m;
    const std::regex call("getopt_long\\([^,]+,[^,]+,\\s*\"([^\"]*)\"");
    EXPECT_TRUE(std::regex_search(source, m, call)) << "getopt_long call not found";
    std::string letters;
    for (const char c : m[1].str())
        if (c != ':')
            letters += c;
    return letters;
}

// True when text holds `option` (written with its dashes) not followed
// by a letter or digit, so that --missionSpeed is not found in
// --missionSpeedSlow.
bool mentions(const std::string &text, const std::string &option)
{
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const size_t after = at + option.size();
        if (after >= text.size() || !isalnum(static_cast<unsigned char>(text[after])))
            return true;
    }
    return false;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\n";
    return text;
}

// The example blocks (.EX to .EE) of some manual page lines, unescaped.
std::vector<std::vector<std::string>> exampleBlocks(const std::vector<std::string> &lines)
{
    std::vector<std::vector<std::string>> blocks;
    bool inside = false;
    for (const auto &line : lines) {
        if (line == ".EX") {
            inside = true;
            blocks.emplace_back();
        } else if (line == ".EE") {
            inside = false;
        } else if (inside) {
            blocks.back().push_back(unescapeRoff(line));
        }
    }
    return blocks;
}

// The lines of a lurov run's standard output, trailing blanks dropped.
std::vector<std::string> outputLines(const std::string &out)
{
    return rstripAll(splitLines(out));
}


// s with every run of white space made one blank, none at either end.
std::string collapseBlanks(const std::string &s)
{
    std::string out;
    for (const char c : s) {
        if (!isspace(static_cast<unsigned char>(c)))
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The text of the manual page lines as they print, on one line: macro
// names, quotes, comments and font changes dropped, the arguments of the
// alternating-font macros joined without blanks, blanks collapsed.
std::string roffText(const std::vector<std::string> &lines)
{
    static const std::set<std::string> alternating = {"BI", "BR", "IB", "IR", "RB", "RI"};
    std::string text;
    for (const auto &line : lines) {
        if (startsWith(line, ".\\\""))
            continue;
        std::string out = line;
        if (startsWith(line, ".")) {
            const size_t space = line.find(' ');
            const std::string macro = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
            std::vector<std::string> args;
            if (space != std::string::npos) {
                const std::string rest = line.substr(space + 1);
                std::string arg;
                bool quoted = false;
                bool any = false;
                for (const char c : rest) {
                    if (c == '"') {
                        quoted = !quoted;
                        any = true;
                    } else if (c == ' ' && !quoted) {
                        if (any)
                            args.push_back(arg);
                        arg.clear();
                        any = false;
                    } else {
                        arg += c;
                        any = true;
                    }
                }
                if (any)
                    args.push_back(arg);
            }
            const std::string glue = alternating.count(macro) ? "" : " ";
            out.clear();
            for (size_t i = 0; i < args.size(); i++)
                out += (i ? glue : "") + args[i];
        }
        static const std::vector<std::pair<std::string, std::string>> escapes = {
            {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\(dq", "\""}, {"\\(aq", "'"},
            {"\\(mu", "x"}, {"\\(de", ""}, {"\\(bu", ""}, {"\\-", "-"}, {"\\&", ""}, {"\\ ", " "}, {"\\e", "\\"},
            {"\\(S2", "\u00b2"}, {"\\(en", "\u2013"}};
        for (const auto &e : escapes)
            for (size_t at = out.find(e.first); at != std::string::npos; at = out.find(e.first, at + e.second.size()))
                out.replace(at, e.first.size(), e.second);
        text += out + " ";
    }
    return collapseBlanks(text);
}

// The constant pieces of a printf format, between its conversions, each
// with its blanks collapsed and trimmed.
std::vector<std::string> formatPieces(const std::string &format)
{
    std::string f = format;
    for (size_t at = f.find("%%"); at != std::string::npos; at = f.find("%%", at))
        f.replace(at, 2, "\x01");
    static const std::regex conversion("%[-+ #0-9.*]*(hh|h|ll|l|z)?[diouxXeEfgGsc]");
    std::vector<std::string> pieces;
    for (std::sregex_token_iterator it(f.begin(), f.end(), conversion, -1), end; it != end; ++it) {
        std::string piece = collapseBlanks(it->str());
        std::replace(piece.begin(), piece.end(), '\x01', '%');
        if (!piece.empty())
            pieces.push_back(piece);
    }
    return pieces;
}

// The console messages in the program's source that stop a run or warn:
// every printf, puts and fprintf(stderr) format among them.
// Every source file under src/, by name, sorted.
std::vector<std::string> sourceFiles()
{
    // src/ and its layer folders, one level down.
    std::vector<std::string> names;
    for (const std::string sub : {"", "sys/", "geo/", "data/", "read/", "plan/", "checks/", "write/", "map/"}) {
        DIR *const dir = opendir((SRC + "/src/" + sub).c_str());
        if (dir == nullptr)
            continue;
        while (const struct dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (endsWith(name, ".cpp") || endsWith(name, ".hpp"))
                names.push_back(sub + name);
        }
        closedir(dir);
    }
    EXPECT_FALSE(names.empty()) << "cannot read " << SRC << "/src";
    std::sort(names.begin(), names.end());
    return names;
}

// The text of a run of C string literals ("a" "b"), escapes undone.
std::string literalText(const std::string &literals)
{
    static const std::regex literal("\"((?:[^\"\\\\]|\\\\.)*)\"");
    std::string text;
    for (std::sregex_iterator l(literals.begin(), literals.end(), literal), end; l != end; ++l) {
        const std::string body = (*l)[1].str();
        for (size_t i = 0; i < body.size(); i++) {
            if (body[i] == '\\' && i + 1 < body.size()) {
                const char e = body[++i];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                text += body[i];
            }
        }
    }
    return text;
}

// Whether a format built into a buffer is text for the operator (a part
// of a message) rather than a number or a name: it holds a space and a
// word of three letters or more.
bool isMessageText(const std::string &format)
{
    static const std::regex word("(^|[^%a-zA-Z])[a-zA-Z]{3,}");
    return format.find(' ') != std::string::npos && std::regex_search(format, word);
}

// One message of the source: its format, and whether it is a part built
// with snprintf (documented anywhere in the manual page, with the message
// it goes into) rather than printed.
struct SourceMessage {
    std::string text;
    bool built;
};

// The stop messages and warnings of every source file under src/: those
// printed with printf, puts and fprintf, and the parts of messages built
// with snprintf.
std::vector<SourceMessage> sourceMessages()
{
    static const std::regex call(
        "\\b(?:printf|puts|fprintf)\\s*\\(\\s*(?:stderr\\s*,\\s*)?((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)");
    static const std::regex built(
        "\\bsnprintf\\s*\\([^,;]+,[^,;]+,\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)");
    // The message channel: fail("CODE", "text"...), noteFailure likewise,
    // and warn(facts, "text"...), which prints "*** WARNING: " first.
    static const std::regex stop(
        "\\b(?:fail|noteFailure)\\s*\\(\\s*\"[A-Z0-9_]*\"\\s*,\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)");
    static const std::regex warning(
        "\\bwarn\\s*\\((?:[^;\"]|\"[^\"]*\")*?,\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)");
    std::vector<SourceMessage> messages;
    for (const std::string &file : sourceFiles()) {
        const std::string source = readFile(SRC + "/src/" + file);
        for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
            const std::string text = literalText((*it)[1].str());
            const std::string trimmed = collapseBlanks(text);
            const bool stopOrWarn = (text.find("***") != std::string::npos && text.find("Wrote") == std::string::npos) ||
                                    startsWith(trimmed, "cannot ") || trimmed == "list is empty" ||
                                    startsWith(trimmed, "lurov: ");
            if (stopOrWarn)
                messages.push_back({text, false});
        }
        for (std::sregex_iterator it(source.begin(), source.end(), stop), end; it != end; ++it)
            messages.push_back({literalText((*it)[1].str()), false});
        for (std::sregex_iterator it(source.begin(), source.end(), warning), end; it != end; ++it)
            messages.push_back({"*** WARNING: " + literalText((*it)[1].str()), false});
        for (std::sregex_iterator it(source.begin(), source.end(), built), end; it != end; ++it) {
            const std::string text = literalText((*it)[1].str());
            if (isMessageText(text))
                messages.push_back({text, true});
        }
    }
    return messages;
}

} // namespace

TEST(Docs, ManPageRendersWithoutWarnings)
{
    // Once as groff's default output and once as a terminal shows it.
    for (const std::string device : {"", "-Tutf8 "}) {
        std::string err;
        const int status = runShell("groff -man -ww -z " + device + "'" + MAN_PAGE + "'", &err);
        EXPECT_EQ(status, 0) << "groff " << device << "failed: " << err;
        EXPECT_EQ(err, "") << "groff " << device << "warns";
    }
}

// Option names and identifiers stay whole on a terminal of any width: a
// hyphen at a line end (groff's U+2010) would split --gpsHits into
// "--gp-" and "sHits".
TEST(Docs, ManPageNeverHyphenates)
{
    for (const int width : {50, 60, 65, 72, 80, 100, 132}) {
        const ToolResult t = runTool("groff -man -Tutf8 -rLL=" + std::to_string(width) + "n " + quoted(MAN_PAGE));
        ASSERT_EQ(t.status, 0);
        ASSERT_FALSE(t.out.empty());
        for (const auto &line : splitLines(t.out))
            EXPECT_FALSE(line.size() >= 3 && line.compare(line.size() - 3, 3, "\xE2\x80\x90") == 0)
                << "hyphenated at width " << width << ": " << line;
    }
}

TEST(Docs, ManPageHasItsSections)
{
    const std::string page = manPage();
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "WAYPOINT FILE", "OUTPUT FILES",
                                "EXIT STATUS", "EXAMPLES", "NOTES"})
        EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos)
            << "no section " << section;
}

TEST(Docs, EveryOptionIsDocumented)
{
    const std::vector<OptionRow> rows = optionTable();
    ASSERT_FALSE(rows.empty()) << "no option read from the option table";
    // The manual page describes each option in an entry of its own: the
    // tag line after .TP or .TQ names the option (with its short form,
    // and for a parameter its argument and default in parentheses).
    const std::vector<std::string> optionLines = manSection("OPTIONS");
    std::vector<std::string> tags;
    for (size_t i = 0; i + 1 < optionLines.size(); i++)
        if (optionLines[i] == ".TP" || optionLines[i] == ".TQ")
            tags.push_back(optionLines[i + 1]);
    const std::string manOptions = joined(tags);
    const std::string text = readme();
    std::string readmeTableRows;
    for (const auto &line : splitLines(text))
        if (startsWith(line, "|"))
            readmeTableRows += line + "\n";

    for (const OptionRow &row : rows) {
        const auto tag = std::find_if(tags.begin(), tags.end(), [&](const std::string &t) {
            return mentions(t, "\\-\\-" + row.name);
        });
        EXPECT_NE(tag, tags.end()) << "--" << row.name << " has no entry in the manual page's OPTIONS";
        if (tag != tags.end() && row.takesArgument) {
            EXPECT_NE(tag->find("\\fI"), std::string::npos) << "no argument named for --" << row.name;
            EXPECT_NE(tag->find(" ("), std::string::npos) << "no default given for --" << row.name;
        }
        EXPECT_TRUE(mentions(text, "--" + row.name)) << "--" << row.name << " is missing from the README";
        if (row.takesArgument) {
            EXPECT_TRUE(mentions(readmeTableRows, "`--" + row.name + "`"))
                << "--" << row.name << " is missing from the README's parameter table";
        }
    }
    for (const char letter : shortOptions()) {
        EXPECT_TRUE(mentions(manOptions, std::string("\\-") + letter))
            << "-" << letter << " has no entry in the manual page's OPTIONS";
        EXPECT_TRUE(mentions(readmeTableRows, std::string("`-") + letter + "`"))
            << "-" << letter << " is missing from the README's parameter table";
    }
}

TEST(Docs, EveryMessageIsDocumented)
{
    const std::string exitStatus = roffText(manSection("EXIT STATUS"));
    const std::string wholePage = roffText(splitLines(manPage()));
    const std::vector<SourceMessage> messages = sourceMessages();
    ASSERT_FALSE(messages.empty()) << "no message read from the source";
    bool sawBuilt = false;
    for (const auto &m : messages) {
        const bool anywhere = m.built || m.text.find("WARNING") != std::string::npos;
        const std::string &where = anywhere ? wholePage : exitStatus;
        sawBuilt = sawBuilt || m.built;
        for (const auto &piece : formatPieces(m.text))
            EXPECT_NE(where.find(piece), std::string::npos)
                << "\"" << piece << "\" of the message \"" << m.text << "\" is missing from the manual page"
                << (anywhere ? "" : "'s EXIT STATUS");
    }
    EXPECT_TRUE(sawBuilt) << "no message built with snprintf read from the source";
}

TEST(Docs, ReadmeUsageCommandsRun)
{
    const std::vector<std::string> lines = splitLines(readmeSection("Usage"));
    // Fenced blocks in order: their language and lines.
    struct Block {
        std::string lang;
        std::vector<std::string> lines;
    };
    std::vector<Block> blocks;
    bool inside = false;
    for (const auto &line : lines) {
        if (!inside && startsWith(line, "```")) {
            blocks.push_back({line.substr(3), {}});
            inside = true;
        } else if (inside && line == "```") {
            inside = false;
        } else if (inside) {
            blocks.back().lines.push_back(line);
        }
    }
    ASSERT_FALSE(inside) << "unclosed code block in the README's Usage";

    int commands = 0;
    for (size_t b = 0; b < blocks.size(); b++) {
        if (blocks[b].lang != "sh")
            continue;
        const bool hasOutput = b + 1 < blocks.size() && blocks[b + 1].lang == "text";
        std::vector<std::string> blockCommands;
        for (const auto &line : blocks[b].lines)
            if (startsWith(line, "./build/lurov "))
                blockCommands.push_back(line.substr(std::string("./build/lurov ").size()));
        if (hasOutput) {
            EXPECT_EQ(blockCommands.size(), 1u) << "a ```text block follows a ```sh block of "
                                               << blockCommands.size() << " commands";
        }
        for (const auto &args : blockCommands) {
            commands++;
            SCOPED_TRACE("./build/lurov " + args);
            const LurovResult r = runDocumented(args);
            EXPECT_EQ(r.status, 0) << r.out;
            if (hasOutput && blockCommands.size() == 1) {
                EXPECT_EQ(outputLines(r.out), rstripAll(blocks[b + 1].lines));
            }
            // A plan is written as the four files (and the map, the
            // GeoJSON and the GPX file on request), a check writes none.
            std::set<std::string> expected;
            if (args.find("--check") == std::string::npos) {
                for (const char *ext : {"cfg", "wpt", "pts", "csv"})
                    expected.insert(STEM + ext);
                if (mentions(args, "--svg"))
                    expected.insert(STEM + "svg");
                if (mentions(args, "--geojson"))
                    expected.insert(STEM + "geojson");
                if (mentions(args, "--gpx"))
                    expected.insert(STEM + "gpx");
            }
            std::set<std::string> written;
            for (const auto &f : r.files)
                written.insert(f.first);
            EXPECT_EQ(written, expected);
            if (!HasFailure())
                removeRunDir(r);
        }
    }
    EXPECT_GT(commands, 0) << "no ./build/lurov command in the README's Usage";
}

TEST(Docs, ManPageExamplesHold)
{
    int commands = 0;
    for (const auto &block : exampleBlocks(manSection("EXAMPLES"))) {
        // A block holds commands, each followed by its output; a
        // "$ echo $?" line is followed by the status of the command before.
        struct Command {
            std::string args;
            std::vector<std::string> out;
            int status = 0;
        };
        std::vector<Command> list;
        for (size_t i = 0; i < block.size(); i++) {
            const std::string &line = block[i];
            if (startsWith(line, "$ lurov ")) {
                list.push_back({line.substr(std::string("$ lurov ").size()), {}, 0});
            } else if (line == "$ echo $?") {
                ASSERT_FALSE(list.empty()) << "\"$ echo $?\" before any command";
                ASSERT_LT(i + 1, block.size()) << "\"$ echo $?\" without its status";
                list.back().status = std::stoi(block[++i]);
            } else {
                ASSERT_FALSE(list.empty()) << "output before any command: " << line;
                ASSERT_FALSE(startsWith(line, "$ ")) << "a command the doc tests cannot run: " << line;
                list.back().out.push_back(rstrip(line));
            }
        }
        for (const Command &c : list) {
            commands++;
            SCOPED_TRACE("$ lurov " + c.args);
            const LurovResult r = runDocumented(c.args);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(outputLines(r.out), c.out);
            if (!HasFailure())
                removeRunDir(r);
        }
    }
    EXPECT_GT(commands, 0) << "no example command in the manual page";
}

TEST(Docs, ManPageFileExamplesHold)
{
    const std::vector<std::string> lines = splitLines(manPage());
    const std::string marker = ".\\\" example file ";
    int excerpts = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        if (!startsWith(lines[i], marker))
            continue;
        // `.\" example file NAME from: lurov ARGS`, then the block.
        const std::string marked = lines[i].substr(marker.size());
        const size_t from = marked.find(" from: lurov ");
        ASSERT_NE(from, std::string::npos) << lines[i];
        const std::string name = marked.substr(0, from);
        const std::string args = marked.substr(from + std::string(" from: lurov ").size());
        size_t j = i + 1;
        while (j < lines.size() && lines[j] != ".EX" && startsWith(lines[j], ".") &&
               !startsWith(lines[j], ".\\\" "))
            j++;
        ASSERT_LT(j, lines.size());
        ASSERT_EQ(lines[j], ".EX") << "no example block after: " << lines[i];
        std::vector<std::string> block;
        for (j++; j < lines.size() && lines[j] != ".EE"; j++)
            block.push_back(rstrip(unescapeRoff(lines[j])));

        excerpts++;
        SCOPED_TRACE(name + " from: lurov " + args);
        const LurovResult r = runDocumented(args);
        ASSERT_EQ(r.status, 0) << r.out;
        const auto file = r.files.find(name);
        ASSERT_NE(file, r.files.end()) << "the run wrote no " << name;
        std::vector<std::string> fileLines = splitLines(file->second, "\r\n");
        for (const auto &line : fileLines)
            EXPECT_EQ(line.find('\n'), std::string::npos) << "a line feed without CR in " << name;
        fileLines = rstripAll(fileLines);

        // Each run of lines between "..." lines stands in the file as it
        // is, after the run before it.
        size_t pos = 0;
        std::vector<std::string> chunk;
        auto findChunk = [&]() {
            if (chunk.empty())
                return;
            bool found = false;
            for (size_t at = pos; at + chunk.size() <= fileLines.size() && !found; at++) {
                if (std::equal(chunk.begin(), chunk.end(), fileLines.begin() + static_cast<long>(at))) {
                    found = true;
                    pos = at + chunk.size();
                }
            }
            EXPECT_TRUE(found) << "these lines do not stand in " << name << " in this order:\n"
                               << joined(chunk);
            chunk.clear();
        };
        for (const auto &line : block) {
            if (line == "...")
                findChunk();
            else
                chunk.push_back(line);
        }
        findChunk();
        if (!HasFailure())
            removeRunDir(r);
    }
    EXPECT_GT(excerpts, 0) << "no file example in the manual page";
}

// The report's codes: those of the schema's warning and error objects
// each have an entry (".B CODE") in the manual page's REPORT section, and
// every code the sources give a warning or a stop (an upper-case string
// literal with an underscore, but the names of environment variables) is
// one of them.
TEST(Docs, ReportCodesAgreeInSchemaManualAndSources)
{
    const nlohmann::json schema = nlohmann::json::parse(readFile(SRC + "/docs/report.schema.json"));
    std::set<std::string> codes;
    for (const char *def : {"warning", "error"})
        for (const auto &code : schema["$defs"][def]["properties"]["code"]["enum"])
            EXPECT_TRUE(codes.insert(code.get<std::string>()).second) << "twice in the schema: " << code;
    ASSERT_GT(codes.size(), 40u);
    const std::vector<std::string> report = manSection("REPORT");
    ASSERT_FALSE(report.empty()) << "no REPORT section";
    for (const std::string &code : codes)
        EXPECT_NE(std::find(report.begin(), report.end(), ".B " + code), report.end())
            << code << " has no entry in the manual page's REPORT section";

    const std::regex literal("(getenv\\(\\s*)?\"([A-Z][A-Z0-9]*(_[A-Z0-9]+)+)\"");
    std::set<std::string> used;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(SRC + "/src")) {
        const std::string path = entry.path().string();
        if (!endsWith(path, ".cpp") && !endsWith(path, ".hpp"))
            continue;
        const std::string text = readFile(path);
        for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m)
            if (!(*m)[1].matched)
                used.insert((*m)[2].str());
    }
    EXPECT_GT(used.size(), 40u);
    for (const std::string &code : used)
        EXPECT_EQ(codes.count(code), 1u) << code << " is used in src/ but not in docs/report.schema.json";
}
