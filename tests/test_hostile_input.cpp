// Tests of input made to hurt: a KMZ whose KML unpacks to far more than
// the archive, messages that would list a hundred thousand items, control
// bytes in names and arguments that a message echoes, and text whose
// encoding is broken (lone UTF-16 surrogates, an odd last byte, bytes
// that windows-1252 leaves undefined, a NUL byte after a GeoJSON
// document): each is refused or warned of with a line that names the
// cause, and a message never carries a control byte or an endless list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "read/routeForms.hpp"
#include "read/routeImport.hpp"
#include "run_lurov.hpp"

namespace {

// ---------------------------------------------------------------------
// A KMZ written here: one deflated member
// ---------------------------------------------------------------------

// Deflate's bits, least significant first (RFC 1951).
struct BitWriter {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;

    void put(uint32_t value, int n)
    {
        acc |= value << bits;
        bits += n;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    // A Huffman code goes out from its most significant bit.
    void code(uint32_t value, int n)
    {
        uint32_t reversed = 0;
        for (int i = 0; i < n; i++)
            reversed |= ((value >> i) & 1u) << (n - 1 - i);
        put(reversed, n);
    }
    // A literal byte below 144 under the fixed codes: 8 bits, 0x30 + byte.
    void literal(unsigned char c) { code(0x30u + c, 8); }
    void flush()
    {
        if (bits > 0)
            put(0, 8 - bits);
    }
};

uint32_t crcUpdate(uint32_t crc, const unsigned char *p, size_t n)
{
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    for (size_t i = 0; i < n; i++)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// A deflated member: its text is head, then 1 + 258 x matches spaces,
// then tail; one block under the fixed codes, each run of 258 spaces one
// 13-bit match (length symbol 285, distance 1), so it deflates about
// 160 to 1.
struct Deflated {
    std::string bytes;   // the deflate stream
    uint64_t size = 0;   // the bytes it unpacks to
    uint32_t crc = 0;    // their CRC-32
};

Deflated deflateSpaces(const std::string &head, uint64_t matches, const std::string &tail)
{
    Deflated d;
    BitWriter w;
    w.put(1, 1); // the last block
    w.put(1, 2); // fixed codes
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : head)
        w.literal(static_cast<unsigned char>(c));
    crc = crcUpdate(crc, reinterpret_cast<const unsigned char *>(head.data()), head.size());
    w.literal(' ');
    crc = crcUpdate(crc, reinterpret_cast<const unsigned char *>(" "), 1);
    // The CRC after 258 more spaces is linear in the CRC before, plus a
    // constant: one column per bit, worked out once.
    const std::string spaces(258, ' ');
    const unsigned char *const run = reinterpret_cast<const unsigned char *>(spaces.data());
    const uint32_t constant = crcUpdate(0, run, spaces.size());
    uint32_t column[32];
    for (int j = 0; j < 32; j++)
        column[j] = crcUpdate(1u << j, run, spaces.size()) ^ constant;
    for (uint64_t i = 0; i < matches; i++) {
        w.code(0xC5, 8); // length symbol 285: 258 bytes
        w.code(0, 5);    // distance symbol 0: 1 byte back
        uint32_t next = constant;
        for (int j = 0; j < 32; j++)
            if ((crc >> j & 1u) != 0)
                next ^= column[j];
        crc = next;
    }
    for (const char c : tail)
        w.literal(static_cast<unsigned char>(c));
    crc = crcUpdate(crc, reinterpret_cast<const unsigned char *>(tail.data()), tail.size());
    w.code(0, 7); // end of block
    w.flush();
    d.bytes = w.out;
    d.size = head.size() + 1 + 258 * matches + tail.size();
    d.crc = crc ^ 0xFFFFFFFFu;
    return d;
}

void le(std::string *s, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        *s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A zip archive of one member (method 8, deflate, or 0, stored) whose
// headers record recordedSize as its unpacked size.
std::string zipOf(const std::string &name, int method, const std::string &data, uint32_t crc,
                  uint64_t recordedSize)
{
    auto fields = [&](std::string *s) {
        le(s, 20, 2);          // version needed
        le(s, 0, 2);           // flags
        le(s, method, 2);      // method
        le(s, 0, 2);           // time
        le(s, 0x21, 2);        // date: 1 January 1980
        le(s, crc, 4);
        le(s, data.size(), 4); // packed size
        le(s, recordedSize, 4);
        le(s, name.size(), 2);
        le(s, 0, 2);           // extra field
    };
    std::string zip;
    le(&zip, 0x04034b50, 4);
    fields(&zip);
    zip += name + data;
    const size_t directory = zip.size();
    le(&zip, 0x02014b50, 4);
    le(&zip, 20, 2); // made by
    fields(&zip);
    le(&zip, 0, 2);  // comment
    le(&zip, 0, 2);  // disk
    le(&zip, 0, 2);  // internal attributes
    le(&zip, 0, 4);  // external attributes
    le(&zip, 0, 4);  // offset of the local header
    zip += name;
    const size_t directorySize = zip.size() - directory;
    le(&zip, 0x06054b50, 4);
    le(&zip, 0, 2);
    le(&zip, 0, 2);
    le(&zip, 1, 2);
    le(&zip, 1, 2);
    le(&zip, directorySize, 4);
    le(&zip, directory, 4);
    le(&zip, 0, 2);
    return zip;
}

const char *const KML_OPEN = "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n"
                             "<Placemark><LineString><coordinates>-121.9,36.8 -121.7989,36.8</coordinates>"
                             "</LineString></Placemark>\n";
const char *const KML_CLOSE = "\n</Document></kml>\n";

// A KML document of 300 MB (a valid one: a line, then 300 MB of white
// space), deflated to under 2 MB.  Built once.
const Deflated &bomb()
{
    static const Deflated d = deflateSpaces(KML_OPEN, (300u << 20) / 258, KML_CLOSE);
    return d;
}

// A KMZ bomb is refused as soon as it is seen to pass 256 MB (or the
// size its archive records), in a second or two, without the memory to
// unpack it: the run gets 120 MB of address space.  Before the cap the
// document was unpacked whole (4 GiB took 96 s and 8.4 GB).
TEST(HostileInput, KmzBombIsRefusedBeforeItIsUnpacked)
{
    const Deflated &d = bomb();
    ASSERT_GT(d.size, KMZ_KML_MAX);
    ASSERT_LT(d.bytes.size(), 2u << 20);
    const std::string CAP = "doc.kml unpacks to more than 268435456 bytes (256 MB), the most a KMZ's KML document "
                            "may hold";
    ASSERT_EQ(KMZ_KML_MAX, 268435456u);
    const struct {
        const char *name;
        uint64_t recorded;
        std::string why;
    } cases[] = {
        {"the archive records its size", d.size, CAP},
        {"the archive records 1000 bytes", 1000,
         "the zip archive cannot be read: doc.kml unpacks to more than the 1000 bytes the archive records for it"},
    };
    for (const auto &c : cases) {
        LurovRun run;
        run.args = {"--coastline", "none", "bomb.kmz"};
        run.inputFiles["bomb.kmz"] = zipOf("doc.kml", 8, d.bytes, d.crc, c.recorded);
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer reserves terabytes of address space: the memory
        // bound holds only in the normal build.
        run.shellPrefix = "ulimit -v 120000;";
#endif
        const auto start = std::chrono::steady_clock::now();
        const LurovResult r = runLurov(run);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "\n*** BAD WAYPOINT FILE bomb.kmz: " + c.why + " ***\n") << c.name;
        EXPECT_TRUE(r.files.empty()) << c.name << ": " << r.files.begin()->first;
        EXPECT_LT(seconds, 5.0) << c.name;
        if (!HasFailure())
            removeRunDir(r);
    }
}

// The same document, packed small enough, is read: the cap refuses size,
// not the form (here stored, 1 MB of white space).
TEST(HostileInput, KmzBelowTheCapIsRead)
{
    const std::string kml = KML_OPEN + std::string(1u << 20, ' ') + KML_CLOSE;
    const uint32_t crc =
        crcUpdate(0xFFFFFFFFu, reinterpret_cast<const unsigned char *>(kml.data()), kml.size()) ^ 0xFFFFFFFFu;
    const std::string kmz = zipOf("doc.kml", 0, kml, crc, kml.size());
    RouteDocument doc;
    long line = -1;
    std::string why;
    ASSERT_EQ(readRouteDocument(kmz.data(), kmz.size(), ROUTE_KMZ, &doc, &line, &why), 0) << why;
    ASSERT_EQ(doc.routes.size(), 1u);
    EXPECT_EQ(doc.routes[0].points.size(), 2u);
}

// ---------------------------------------------------------------------
// Lists in messages: ten items, then the count of the rest
// ---------------------------------------------------------------------

RouteLine line(const std::string &name)
{
    return RouteLine{name, 1, {RoutePoint{36.8, -121.9, 1}}};
}

// "1 (1 point), 2 ..." up to n, each as the several-routes warning names
// a route without a name.
std::string numbered(int n)
{
    std::string s;
    for (int i = 1; i <= n; i++)
        s += std::string(i == 1 ? " " : ", ") + std::to_string(i) + " (1 point)";
    return s;
}

TEST(HostileInput, EveryListOfAWarningStopsAtTen)
{
    RouteDocument routes;
    routes.kind = ROUTE_GPX;
    for (int i = 0; i < 100000; i++)
        routes.routes.push_back(line(""));

    RouteDocument eleven;
    eleven.kind = ROUTE_GPX;
    for (int i = 0; i < 11; i++)
        eleven.routes.push_back(line(""));

    RouteDocument ten;
    ten.kind = ROUTE_GPX;
    for (int i = 0; i < 10; i++)
        ten.routes.push_back(line(""));

    RouteDocument tracks;
    tracks.kind = ROUTE_GPX;
    tracks.routes.push_back(line(""));
    for (int i = 0; i < 12; i++)
        tracks.tracks.push_back(line(""));

    RouteDocument kmz;
    kmz.kind = ROUTE_KMZ;
    kmz.kmlName = "doc.kml";
    kmz.routes.push_back(line(""));
    std::string others;
    for (int i = 1; i <= 12; i++) {
        kmz.otherKml.push_back("old" + std::to_string(i) + ".kml");
        if (i <= 10)
            others += std::string(i == 1 ? " " : ", ") + "old" + std::to_string(i) + ".kml";
    }

    const struct {
        const char *name;
        const RouteDocument *doc;
        std::string warning;
    } cases[] = {
        {"100000 routes", &routes,
         "f.gpx holds 100000 routes:" + numbered(10) + " and 99990 more; route 1 is planned: choose another with "
                                                       "--route N"},
        {"11 routes", &eleven,
         "f.gpx holds 11 routes:" + numbered(10) + " and 1 more; route 1 is planned: choose another with --route N"},
        {"10 routes: all named", &ten,
         "f.gpx holds 10 routes:" + numbered(10) + "; route 1 is planned: choose another with --route N"},
        {"12 tracks beside a route", &tracks, "f.gpx also holds 12 tracks, not planned:" + numbered(10) + " and 2 more"},
        {"12 other KML documents", &kmz,
         "f.gpx: only doc.kml of the archive is read; not read:" + others + " and 2 more"},
    };
    for (const auto &c : cases) {
        RouteChoice choice;
        std::string why;
        ASSERT_EQ(chooseRoute(*c.doc, "f.gpx", 0, &choice, &why), 0) << c.name << ": " << why;
        ASSERT_EQ(choice.warnings.size(), 1u) << c.name;
        EXPECT_EQ(choice.warnings[0], c.warning) << c.name;
    }
}

// ---------------------------------------------------------------------
// Control bytes in what a message echoes
// ---------------------------------------------------------------------

TEST(HostileInput, ShownNameReplacesControlsAndBrokenUtf8)
{
    const struct {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"Survey A", 40, "Survey A"},
        {"c\x1B[2Jd", 0, "c?[2Jd"},                               // ESC, C0
        {std::string("a\0b\x7F", 4), 0, "a?b?"},                  // NUL and DEL
        {"a\xC2\x9B" "2Jb", 0, "a?2Jb"},                          // U+009B, CSI, in UTF-8
        {"a\x9B" "2Jb", 0, "a?2Jb"},                              // 0x9B alone: no UTF-8
        {"caf\xE9", 0, "caf?"},                                   // Latin-1, no UTF-8
        {"\xE2\x82", 0, "??"},                                    // a character cut short
        {"\xC0\xAF", 0, "??"},                                    // an overlong '/'
        {"\xED\xA0\x80", 0, "???"},                               // a surrogate in UTF-8
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA0", 0, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA0"},
        {std::string(41, 'x'), 40, std::string(40, 'x') + "..."},
        {std::string(40, 'x'), 40, std::string(40, 'x')},
        {std::string(39, 'x') + "\xC3\xA9" "y", 40, std::string(39, 'x') + "\xC3\xA9..."}, // whole characters
        {std::string(500, 'x'), 0, std::string(500, 'x')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shownName(c.in, c.max), c.out) << visible(c.in);
}

// Everything a run prints, without the line feeds, holds no control byte.
bool printable(const std::string &out)
{
    for (const char c : out)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            return false;
    return true;
}

const std::string ROUTE = "36.8 -121.9\n36.8 -121.7989\n";

// What a run prints on a file it refuses, and on ignored arguments and a
// broken encoding: the file names and arguments with '?' for controls.
TEST(HostileInput, EchoedNamesAndArgumentsCarryNoControlBytes)
{
    std::vector<std::string> args = {"--check", "--coastline", "none", "route.txt", "c\x1B[2Jd"};
    std::string ignored = " c?[2Jd";
    for (int i = 2; i <= 12; i++) {
        args.push_back("x" + std::to_string(i));
        if (i <= 10)
            ignored += " x" + std::to_string(i);
    }
    ignored += " and 2 more";
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        int status;
        std::string out; // the start of the output
    } cases[] = {
        {"12 ignored arguments, one with ESC", args, {{"route.txt", ROUTE}}, 0,
         "*** WARNING: only the first file named is read, route.txt; ignored:" + ignored + "\n"},
        {"a file name with ESC that cannot be opened", {"no\x1B[2Jsuch.txt"}, {}, 1,
         "***CANNOT OPEN FILE no?[2Jsuch.txt "},
        {"a file name with CSI and BEL, a bad line", {"r\xC2\x9B\a.txt"}, {{"r\xC2\x9B\a.txt", "36.8\n"}}, 1,
         "\n*** BAD WAYPOINT LINE 1 IN FILE r??.txt ***\n"},
        {"a file name with ESC, a bad GeoJSON", {"g\x1B.geojson"},
         {{"g\x1B.geojson", "{\"type\": \"Point\", \"coordinates\": [180.5, 0]}"}}, 1,
         "\n*** BAD WAYPOINT FILE g?.geojson: feature 1: longitude 180.5 is outside -180 to 180 ***\n"},
        {"a KML name with CSI in a warning", {"--check", "--coastline", "none", "k.kml"},
         {{"k.kml", std::string(KML_OPEN) + "<Placemark><name>two\xC2\x9B" "31m</name><LineString><coordinates>"
                                            "-121.9,36.8 -121.8,36.8</coordinates></LineString></Placemark>"
                    + KML_CLOSE}},
         0,
         "*** WARNING: k.kml holds 2 lines: 1 (2 points), 2 \"two?31m\" (2 points); line 1 is planned: choose "
         "another with --route N\n"},
        {"a GeoJSON name with ESC and CSI in a warning", {"--check", "--coastline", "none", "g.geojson"},
         {{"g.geojson", "{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", "
                        "\"properties\": {\"name\": \"one\"}, \"geometry\": {\"type\": \"LineString\", "
                        "\"coordinates\": [[-121.9, 36.8], [-121.8, 36.8]]}}, {\"type\": \"Feature\", "
                        "\"properties\": {\"name\": \"c\\u001b[2J\\u009bd\"}, \"geometry\": {\"type\": \"Point\", "
                        "\"coordinates\": [-121.7, 36.7]}}]}"}},
         0,
         "*** WARNING: g.geojson also holds 1 waypoint off the line, not planned: \"c?[2J?d\" at 36.700000 "
         "-121.700000\n"},
    };
    for (const auto &c : cases) {
        LurovRun run;
        run.args = c.args;
        run.inputFiles = c.files;
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(startsWith(r.out, c.out)) << c.name << ":\n" << visible(r.out);
        EXPECT_TRUE(printable(r.out)) << c.name << ":\n" << visible(r.out);
        if (!HasFailure())
            removeRunDir(r);
    }
}

// ---------------------------------------------------------------------
// Broken encodings, named for what they are
// ---------------------------------------------------------------------

// ASCII text in UTF-16, with its byte order mark.
std::string utf16le(const std::string &ascii)
{
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string utf16be(const std::string &ascii)
{
    std::string out = "\xFE\xFF";
    for (const char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

// A code unit, little-endian.
std::string unitLe(unsigned u)
{
    return std::string(1, static_cast<char>(u & 0xFF)) + static_cast<char>(u >> 8);
}

TEST(HostileInput, Utf16FaultsAreFoundWithTheirLine)
{
    const struct {
        const char *name;
        std::string in;
        long line;
        unsigned surrogate;
        bool odd;
    } cases[] = {
        {"well-formed, a pair", utf16le("36.8 -121.9\n") + unitLe(0xD83D) + unitLe(0xDE00), 0, 0, false},
        {"a lone low surrogate on line 2", utf16le("36.8 -121.9\n#") + unitLe(0xDC00) + utf16le("\n").substr(2), 2,
         0xDC00, false},
        {"a high surrogate before an A", utf16le("#") + unitLe(0xD800) + utf16le("A").substr(2), 1, 0xD800, false},
        {"a high surrogate last", utf16le("\n\n\n") + unitLe(0xDBFF), 4, 0xDBFF, false},
        {"two lone ones: the first counts", utf16le("\n") + unitLe(0xDFFF) + unitLe(0xD800), 2, 0xDFFF, false},
        {"an odd last byte", utf16le("36.8 -121.9\n") + "\x41", 0, 0, true},
        {"big-endian, a lone low surrogate", std::string("\xFE\xFF\0\n\xDC\x01", 6), 2, 0xDC01, false},
    };
    for (const auto &c : cases) {
        Utf16Faults f;
        ASSERT_EQ(utf16Check(c.in.data(), c.in.size(), &f), 1) << c.name;
        EXPECT_EQ(f.surrogateLine, c.line) << c.name;
        EXPECT_EQ(f.surrogate, c.surrogate) << c.name;
        EXPECT_EQ(f.oddByte, c.odd) << c.name;
        std::string text = c.in;
        Utf16Faults g;
        ASSERT_EQ(utf16ToUtf8(&text, &g), 1) << c.name;
        EXPECT_EQ(g.surrogateLine, c.line) << c.name;
        EXPECT_EQ(g.oddByte, c.odd) << c.name;
    }
    Utf16Faults untouched;
    untouched.surrogateLine = 7;
    EXPECT_EQ(utf16Check("36.8", 4, &untouched), 0);
    EXPECT_EQ(untouched.surrogateLine, 7);
}

const std::string GPX_1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<gpx version=\"1.1\" creator=\"t\">\n";

// Refused documents, each with the reason that names its fault.
TEST(HostileInput, BrokenEncodingsAreNamed)
{
    const std::string gpxUtf16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<gpx version=\"1.1\" creator=\"t\">\n"
                                 "<wpt lat=\"1\" lon=\"2\"><name>a";
    const std::string gpxEnd = "b</name></wpt></gpx>\n";
    const struct {
        const char *name;
        int kind;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"0x81 in a name", ROUTE_GPX, GPX_1252 + "<wpt lat=\"1\" lon=\"2\"><name>a\x81</name></wpt></gpx>\n",
         "line 3: byte 0x81 is not a character in windows-1252"},
        {"0x8D in an attribute", ROUTE_GPX, GPX_1252 + "\n<wpt lat=\"1\" lon=\"2\" x=\"\x8D\"/></gpx>\n",
         "line 4: byte 0x8D is not a character in windows-1252"},
        {"0x8F in a comment", ROUTE_GPX, GPX_1252 + "<!-- \x8F -->\n<wpt lat=\"1\" lon=\"2\"/></gpx>\n",
         "line 3: byte 0x8F is not a character in windows-1252"},
        {"0x90 after valid ones", ROUTE_GPX,
         GPX_1252 + "<wpt lat=\"1\" lon=\"2\"><name>\x80\x96\xE9\x90</name></wpt></gpx>\n",
         "line 3: byte 0x90 is not a character in windows-1252"},
        {"0x9D in an element name", ROUTE_GPX, GPX_1252 + "<wpt lat=\"1\" lon=\"2\"><a\x9D/></wpt></gpx>\n",
         "line 3: byte 0x9D is not a character in windows-1252"},
        {"UTF-16 GPX, a lone low surrogate", ROUTE_GPX,
         utf16le(gpxUtf16) + unitLe(0xDC00) + utf16le(gpxEnd).substr(2),
         "line 3: a lone UTF-16 surrogate 0xDC00, which is no character"},
        {"UTF-16 GPX, a high surrogate without its pair", ROUTE_GPX,
         utf16le(gpxUtf16) + unitLe(0xD800) + utf16le(gpxEnd).substr(2),
         "line 3: a lone UTF-16 surrogate 0xD800, which is no character"},
        {"UTF-16 big-endian GPX, a lone high surrogate", ROUTE_GPX, utf16be(gpxUtf16) + std::string("\xD9\x00", 2) + utf16be(gpxEnd).substr(2),
         "line 3: a lone UTF-16 surrogate 0xD900, which is no character"},
    };
    for (const auto &c : cases) {
        RouteDocument doc;
        long line = -1;
        std::string why;
        EXPECT_EQ(readRouteDocument(c.bytes.data(), c.bytes.size(), c.kind, &doc, &line, &why), 1) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

// The same faults in a run, and the odd last byte of UTF-16, which is
// warned of and not read.
TEST(HostileInput, BrokenEncodingsInARun)
{
    const struct {
        const char *name;
        std::string bytes;
        int status;
        std::string out; // the whole output, or its start when status is 0
    } cases[] = {
        {"UTF-16 text, a lone surrogate on line 2", utf16le(ROUTE).substr(0, 26) + unitLe(0xDC00) + utf16le("\n").substr(2),
         1, "\n*** BAD WAYPOINT FILE f: line 2: a lone UTF-16 surrogate 0xDC00, which is no character ***\n"},
        {"UTF-16 text in a comment, a lone surrogate", utf16le(ROUTE + "# ") + unitLe(0xD800), 1,
         "\n*** BAD WAYPOINT FILE f: line 3: a lone UTF-16 surrogate 0xD800, which is no character ***\n"},
        {"UTF-16 text, an odd last byte", utf16le(ROUTE) + "3", 0,
         "*** WARNING: f is UTF-16 text but ends in an odd byte, which was ignored\n"
         "Read 2 waypoints from f (text, UTF-16)\n"},
        {"UTF-16 GPX, an odd last byte", utf16le("<gpx><wpt lat=\"36.8\" lon=\"-121.9\"/></gpx>\n") + "\n", 0,
         "*** WARNING: f is UTF-16 text but ends in an odd byte, which was ignored\n"
         "Read 1 waypoint from f (GPX waypoints)\n"},
        {"windows-1252 GPX, 0x81", GPX_1252 + "<wpt lat=\"1\" lon=\"2\"><name>\x81</name></wpt></gpx>\n", 1,
         "\n*** BAD WAYPOINT FILE f: line 3: byte 0x81 is not a character in windows-1252 ***\n"},
        {"GeoJSON, then a NUL byte", "{\"type\": \"Point\", \"coordinates\": [-121.9, 36.8]}\n" + std::string(1, '\0'),
         1,
         "\n*** BAD WAYPOINT FILE f: line 2: not valid JSON: a NUL byte after the document, where only white space "
         "may follow ***\n"},
    };
    for (const auto &c : cases) {
        LurovRun run;
        run.args = {"--check", "--coastline", "none", "f"};
        run.inputFiles["f"] = c.bytes;
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status == 0)
            EXPECT_TRUE(startsWith(r.out, c.out)) << c.name << ":\n" << visible(r.out);
        else
            EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_TRUE(r.files.empty()) << c.name;
        if (!HasFailure())
            removeRunDir(r);
    }
}

} // namespace
