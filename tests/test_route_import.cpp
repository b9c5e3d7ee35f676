// Unit tests of reading waypoints from GPX and KML documents and from
// text files with a header line: telling the kind of file, the positions
// and lines a document gives, the messages of a refused document, header
// lines and the rows under them, and the byte order mark.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "read/routeImport.hpp"
#include "read/waypointFile.hpp"

namespace {

// One wanted point: latitude and longitude in degrees and the document line the reader should
// report for it. expectPoints compares all three with exact equality, so the values must be the
// doubles that a correctly rounded reading of the decimal text gives.
struct Expected {
    double lat, lon;
    long line;
};

// Holds the return value and the three outputs of readXmlRoute. status and errLine start at -1, so
// a case whose file could not be set up matches neither the success status 0 nor the refusal
// status 1 that the tests expect.
struct XmlResult {
    int status = -1;
    std::vector<RoutePoint> points;
    long errLine = -1;
    std::string why;
};

// Reads a document held in memory through a temporary file.
XmlResult readXml(const std::string &doc)
{
    XmlResult r;
    // tmpfile opens its file for binary update, so the document's bytes, including CR LF pairs and
    // NUL bytes, reach the reader unchanged.
    FILE *const fp = tmpfile();
    if (fp == nullptr) {
        ADD_FAILURE() << "tmpfile failed";
        return r;
    }
    if (!doc.empty())
        fwrite(doc.data(), 1, doc.size(), fp);
    // The write leaves the position at the end; without rewinding, the reader would meet end of
    // file at once.
    rewind(fp);
    // The reader appends to points and reports through errLine and why. The status values these
    // tests expect are 0 for a route read, 1 for a refused document and 2 for a file that cannot
    // be read.
    r.status = readXmlRoute(fp, &r.points, &r.errLine, &r.why);
    fclose(fp);
    return r;
}

// Works like readXml, but reads an existing file on disk, opened in text mode rather than through
// a binary temporary file.
XmlResult readXmlFile(const std::string &path)
{
    XmlResult r;
    FILE *const fp = fopen(path.c_str(), "r");
    if (fp == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return r;
    }
    r.status = readXmlRoute(fp, &r.points, &r.errLine, &r.why);
    fclose(fp);
    return r;
}

// Checks a read that should succeed. An ASSERT failure returns from this helper only, not from the
// calling test, so the loops over cases still go on to the next row after a failing one.
void expectPoints(const XmlResult &r, const std::vector<Expected> &want, const std::string &row)
{
    // Status comes first so the refusal message is printed. The size check comes before indexing,
    // so points[i] below never reads past the end of the vector.
    ASSERT_EQ(r.status, 0) << row << ": " << r.why;
    ASSERT_EQ(r.points.size(), want.size()) << row;
    for (size_t i = 0; i < want.size(); i++) {
        // Exact equality holds because both sides come from correctly rounded conversions of the
        // same decimal text, for example "36.815" in the document and 36.815 in the table.
        EXPECT_EQ(r.points[i].lat, want[i].lat) << row << ", point " << i;
        EXPECT_EQ(r.points[i].lon, want[i].lon) << row << ", point " << i;
        EXPECT_EQ(r.points[i].line, want[i].line) << row << ", point " << i;
    }
}

// ---------------------------------------------------------------------
// routeFileKind
// ---------------------------------------------------------------------

struct KindCase {
    // name labels the failure message, and head is the first bytes of a file. It is a std::string
    // so it can hold NUL bytes, and kind is the ROUTE_ value expected for it.
    const char *name;
    std::string head;
    int kind;
};

// The cases show the rule. If the first non-blank byte after an optional UTF-8 mark is not '<',
// the file is text, so "# route" before a tag stays text. Otherwise the name of the first element
// decides, after the declaration, comments and doctype and with any prefix dropped. A gpx
// attribute does not count, and a head that ends or breaks before any element is ROUTE_XML.
TEST(RouteFileKind, TellsTextGpxKmlAndOtherXmlByTheFirstElement)
{
    // The UTF-16 head is built with an explicit length of 12 because its NUL bytes would end a
    // plain C string after the first '<'.
    const std::vector<KindCase> cases = {
        {"plain waypoint line", "36.8 -121.9\n", ROUTE_TEXT},
        {"header line", "lat,lon\n36.8,-121.9\n", ROUTE_TEXT},
        {"empty file", "", ROUTE_TEXT},
        {"white space only", "  \r\n\t\n", ROUTE_TEXT},
        {"comment line before a tag", "# route\n<gpx>", ROUTE_TEXT},
        {"byte order mark and text", "\xEF\xBB\xBF" "36.8 -121.9\n", ROUTE_TEXT},
        {"gpx with declaration",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"x\">", ROUTE_GPX},
        {"gpx after byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><gpx>", ROUTE_GPX},
        {"gpx after white space, no declaration", "\n  <gpx version=\"1.0\">\n<wpt", ROUTE_GPX},
        {"kml", "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">", ROUTE_KML},
        {"prefixed kml", "<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"><kml:Document>",
         ROUTE_KML},
        {"comment and doctype before kml",
         "<?xml version=\"1.0\"?>\n<!-- written by hand -->\n<!DOCTYPE kml>\n<kml>", ROUTE_KML},
        {"other root", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">",
         ROUTE_XML},
        {"gpx as an attribute, not the element", "<route kind=\"gpx\">", ROUTE_XML},
        {"head ends inside the declaration", "<?xml vers", ROUTE_XML},
        {"head ends inside a comment", "<?xml version=\"1.0\"?><!-- a long comm", ROUTE_XML},
        {"malformed before any element", "<36.8 -121.9", ROUTE_XML},
        {"UTF-16 byte order mark", std::string("\xFF\xFE<\0g\0p\0x\0>\0", 12), ROUTE_GPX},
    };
    // The kind is judged from a pointer and a length, not from a terminated string, so every byte
    // of the head counts, NULs included.
    for (const KindCase &c : cases)
        EXPECT_EQ(routeFileKind(c.head.data(), c.head.size()), c.kind) << c.name;
}

// ---------------------------------------------------------------------
// readXmlRoute: documents that give a route
// ---------------------------------------------------------------------

struct XmlCase {
    // A document held in memory and the points it must give, in order, with the lines where they
    // are reported.
    const char *name;
    std::string doc;
    std::vector<Expected> points;
};

const char *const GPX10 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.0\" creator=\"hand\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n";
// The same two-line layout as GPX10, for version 1.1 with its own namespace.
const char *const GPX11 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"hand\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
const char *const KML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";

// The cases fix the choice rules. In GPX, the first rte wins over wpt elements whether they come
// before or after it, a trk comes before wpt, and an rtept outside an rte is ignored. In KML, the
// first LineString wins over Points, a Point counts only inside a Placemark, including a
// MultiGeometry, and LinearRing coordinates are skipped. KML tuples are longitude first, and any
// altitude is dropped.
TEST(ReadXmlRoute, GivesThePositionsOfTheRouteWithTheirLines)
{
    const std::vector<XmlCase> cases = {
        {"GPX 1.0 waypoints in document order",
         std::string(GPX10) +
             "  <wpt lat=\"36.8\" lon=\"-121.9\"><name>A</name></wpt>\n"       // 3
             "  <wpt lat=\"36.815\" lon=\"-121.85\"/>\n"                       // 4
             "  <wpt lon=\"-121.8\" lat=\"36.83\">\n    <ele>0</ele>\n  </wpt>\n" // 5
             "</gpx>\n",
         {{36.8, -121.9, 3}, {36.815, -121.85, 4}, {36.83, -121.8, 5}}},
        {"GPX 1.1 waypoints",
         std::string(GPX11) + "<metadata><name>m</name></metadata>\n"
                              "<wpt lat=\"-12.5\" lon=\"179.99\"/>\n" // 4
                              "</gpx>",
         {{-12.5, 179.99, 4}}},
        {"GPX 1.0 route is preferred over the waypoints before it",
         std::string(GPX10) +
             "<wpt lat=\"1\" lon=\"2\"/>\n"                           // 3
             "<rte><name>r</name>\n"                                  // 4
             "  <rtept lat=\"36.7\" lon=\"-122\"/>\n"                 // 5
             "  <rtept lat=\"36.75\" lon=\"-121.95\"></rtept>\n"      // 6
             "</rte>\n</gpx>\n",
         {{36.7, -122.0, 5}, {36.75, -121.95, 6}}},
        {"GPX 1.1 route is preferred over the waypoints after it",
         std::string(GPX11) +
             "<rte>\n"                                   // 3
             "  <rtept lat=\"36.7\" lon=\"-122\"/>\n"    // 4
             "</rte>\n"
             "<wpt lat=\"1\" lon=\"2\"/>\n"
             "</gpx>\n",
         {{36.7, -122.0, 4}}},
        {"of two routes the first is read",
         std::string(GPX11) +
             "<rte><rtept lat=\"10\" lon=\"20\"/><rtept lat=\"11\" lon=\"21\"/></rte>\n" // 3
             "<rte><rtept lat=\"12\" lon=\"22\"/></rte>\n"
             "</gpx>\n",
         {{10.0, 20.0, 3}, {11.0, 21.0, 3}}},
        {"a track comes before the waypoints, and rtept outside rte is no waypoint",
         std::string(GPX11) +
             "<trk><trkseg><trkpt lat=\"5\" lon=\"5\"/></trkseg></trk>\n" // 3
             "<rtept lat=\"6\" lon=\"6\"/>\n"
             "<wpt lat=\"7\" lon=\"8\"/>\n"
             "</gpx>\n",
         {{5.0, 5.0, 3}}},
        {"white space around the attribute numbers, number syntax and the ends of the ranges",
         std::string(GPX10) +
             "<wpt lat=\" 36.8 \" lon=\"\t-121.9&#10;\"/>\n" // 3
             "<wpt lat=\"+90\" lon=\"-180\"/>\n"         // 4
             "<wpt lat=\"-90.0\" lon=\"180.\"/>\n"       // 5
             "<wpt lat=\".5\" lon=\"-1.215e2\"/>\n"      // 6
             "</gpx>\n",
         {{36.8, -121.9, 3}, {90.0, -180.0, 4}, {-90.0, 180.0, 5}, {0.5, -121.5, 6}}},
        {"prefixed GPX elements",
         "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">\n"
         "<g:rte><g:rtept lat=\"1.5\" lon=\"2.5\"/></g:rte>\n" // 2
         "</g:gpx>\n",
         {{1.5, 2.5, 2}}},
        {"CR LF line ends count one line each",
         "<gpx>\r\n\r\n<wpt lat=\"1\" lon=\"2\"/>\r\n<wpt lat=\"3\" lon=\"4\"/>\r\n</gpx>\r\n",
         {{1.0, 2.0, 3}, {3.0, 4.0, 4}}},
        {"byte order mark before the declaration",
         std::string("\xEF\xBB\xBF") + GPX11 + "<wpt lat=\"1\" lon=\"2\"/></gpx>",
         {{1.0, 2.0, 3}}},
        {"KML LineString over several lines, altitude dropped, longitude first",
         std::string(KML) +
             "<Document><Placemark><name>line</name>\n" // 3
             "<LineString><tessellate>1</tessellate>\n"  // 4
             "  <coordinates>\n"                          // 5
             "    -121.9,36.8,0\n"                        // 6
             "\t-121.85,36.815,-12.5   -121.8,36.83\n"    // 7
             "\n"                                         // 8
             "    -121.75,36.845,1e2 </coordinates>\n"    // 9
             "</LineString></Placemark></Document></kml>\n",
         {{36.8, -121.9, 6}, {36.815, -121.85, 7}, {36.83, -121.8, 7}, {36.845, -121.75, 9}}},
        {"KML Point placemarks in document order, MultiGeometry included",
         std::string(KML) +
             "<Document>\n"                                                                    // 3
             "<Placemark><Point><coordinates>-121.9,36.8</coordinates></Point></Placemark>\n"  // 4
             "<Folder><Placemark><Point>\n"                                                    // 5
             "  <coordinates> -121.85,36.815,3 </coordinates></Point></Placemark></Folder>\n"  // 6
             "<Placemark><MultiGeometry>\n"                                                    // 7
             "  <Point><coordinates>1,2</coordinates></Point>\n"                               // 8
             "  <Point><coordinates>3,4</coordinates></Point>\n"                               // 9
             "</MultiGeometry></Placemark>\n"
             "</Document></kml>\n",
         {{36.8, -121.9, 4}, {36.815, -121.85, 6}, {2.0, 1.0, 8}, {4.0, 3.0, 9}}},
        {"a Point that is not a placemark is not a waypoint",
         std::string(KML) +
             "<PhotoOverlay><Point><coordinates>5,6</coordinates></Point></PhotoOverlay>\n"
             "<Placemark><Point><coordinates>7,8</coordinates></Point></Placemark>\n" // 4
             "</kml>\n",
         {{8.0, 7.0, 4}}},
        {"the first LineString is preferred over Points before and after it",
         std::string(KML) +
             "<Document>\n"
             "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>\n"
             "<Placemark><LineString><coordinates>10,20 11,21</coordinates></LineString></Placemark>\n" // 5
             "<Placemark><Point><coordinates>3,4</coordinates></Point></Placemark>\n"
             "<Placemark><LineString><coordinates>30,40</coordinates></LineString></Placemark>\n"
             "</Document></kml>\n",
         {{20.0, 10.0, 5}, {21.0, 11.0, 5}}},
        {"the coordinates of a LinearRing are not a route",
         std::string(KML) +
             "<Placemark><Polygon><outerBoundaryIs><LinearRing>"
             "<coordinates>0,0 1,0 1,1 0,0</coordinates></LinearRing></outerBoundaryIs></Polygon>"
             "</Placemark>\n"
             "<Placemark><Point><coordinates>7,8</coordinates></Point></Placemark>\n" // 4
             "</kml>\n",
         {{8.0, 7.0, 4}}},
        {"prefixed KML elements",
         "<?xml version=\"1.0\"?>\n"
         "<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"><kml:Document>\n"
         "<kml:Placemark><kml:LineString>\n"
         "<kml:coordinates>-121.9,36.8 -121.85,36.815</kml:coordinates>\n" // 4
         "</kml:LineString></kml:Placemark></kml:Document></kml:kml>\n",
         {{36.8, -121.9, 4}, {36.815, -121.85, 4}}},
        // A line feed written as a character reference is no line end of the file.
        {"a tuple handed over in pieces by character references and CDATA",
         std::string(KML) +
             "<Placemark><LineString><coordinates>"
             "-121&#46;9&#44;36.8&#10;<![CDATA[-121.85,]]>36.815&#32;"
             "-121.8,<![CDATA[36.83]]>,0"
             "</coordinates></LineString></Placemark></kml>\n", // all on line 3
         {{36.8, -121.9, 3}, {36.815, -121.85, 3}, {36.83, -121.8, 3}}},
        {"comments and other elements inside the coordinates' parents",
         std::string(KML) +
             "<Placemark><!-- a <Point> in a comment -->\n"
             "<Point><extrude>1</extrude><altitudeMode>absolute</altitudeMode>\n"
             "<coordinates>-121.9,36.8,50</coordinates></Point></Placemark></kml>\n", // 5
         {{36.8, -121.9, 5}}},
    };
    // Each case gets a fresh temporary file and a fresh vector, so no points carry over from one
    // case to the next.
    for (const XmlCase &c : cases)
        expectPoints(readXml(c.doc), c.points, c.name);
}

// The reader adds to the vector it is given and does not clear it first.
TEST(ReadXmlRoute, AppendsToThePointsAlreadyHeld)
{
    std::vector<RoutePoint> points = {{1.0, 2.0, 7}};
    FILE *const fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    const std::string doc = "<gpx><wpt lat=\"3\" lon=\"4\"/></gpx>";
    fwrite(doc.data(), 1, doc.size(), fp);
    rewind(fp);
    long line = -1;
    std::string why;
    // 0 means the document gave a route. why is streamed only so that a failure shows the reason.
    ASSERT_EQ(readXmlRoute(fp, &points, &line, &why), 0) << why;
    fclose(fp);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].lat, 1.0);
    EXPECT_EQ(points[1].lat, 3.0);
    EXPECT_EQ(points[1].lon, 4.0);
}

// ---------------------------------------------------------------------
// readXmlRoute: refused documents
// ---------------------------------------------------------------------

struct XmlErrorCase {
    // line is the errLine expected back. why is the whole message, which repeats that line as its
    // "line N: " prefix.
    const char *name;
    std::string doc;
    long line;
    const char *why;
};

TEST(ReadXmlRoute, RefusesABadDocumentNamingTheLineAndTheFault)
{
    // Sixty sevens after the "x" make a value long enough to be cut in the message.
    const std::string longText(60, '7');
    const std::vector<XmlErrorCase> cases = {
        // Coordinates of GPX.
        {"latitude above 90", std::string(GPX10) + "<wpt lat=\"36\" lon=\"1\"/>\n<wpt lat=\"91.5\" lon=\"-121.9\"/>\n</gpx>\n",
         4, "line 4: latitude 91.5 is outside -90 to 90"},
        {"latitude below -90", std::string(GPX11) + "<wpt lat=\"-90.0001\" lon=\"0\"/>\n</gpx>\n", 3,
         "line 3: latitude -90.0001 is outside -90 to 90"},
        {"longitude beyond -180", std::string(GPX11) + "<rte>\n<rtept lat=\"0\" lon=\"-180.5\"/></rte></gpx>", 4,
         "line 4: longitude -180.5 is outside -180 to 180"},
        {"longitude overflowing to infinity", std::string(GPX11) + "<wpt lat=\"0\" lon=\"1e999\"/></gpx>", 3,
         "line 3: longitude 1e999 is outside -180 to 180"},
        {"latitude text", std::string(GPX10) + "<wpt lat=\"abc\" lon=\"1\"/></gpx>", 3,
         "line 3: latitude \"abc\" is not a decimal number"},
        {"latitude nan", std::string(GPX10) + "<wpt lat=\"nan\" lon=\"1\"/></gpx>", 3,
         "line 3: latitude \"nan\" is not a decimal number"},
        {"longitude inf", std::string(GPX10) + "<wpt lat=\"1\" lon=\"inf\"/></gpx>", 3,
         "line 3: longitude \"inf\" is not a decimal number"},
        {"hexadecimal latitude", std::string(GPX10) + "<wpt lat=\"0x1p3\" lon=\"1\"/></gpx>", 3,
         "line 3: latitude \"0x1p3\" is not a decimal number"},
        {"decimal comma", std::string(GPX10) + "<wpt lat=\"36,8\" lon=\"1\"/></gpx>", 3,
         "line 3: latitude \"36,8\" is not a decimal number"},
        {"empty longitude", std::string(GPX10) + "<wpt lat=\"1\" lon=\" \"/></gpx>", 3,
         "line 3: longitude \"\" is not a decimal number"},
        {"two numbers in one attribute", std::string(GPX10) + "<wpt lat=\"1 2\" lon=\"1\"/></gpx>", 3,
         "line 3: latitude \"1 2\" is not a decimal number"},
        {"a long text is cut", std::string(GPX10) + "<wpt lat=\"1\" lon=\"x" + longText + "\"/></gpx>", 3,
         "line 3: longitude \"x777777777777777777777777777777777777777...\" is not a decimal number"},
        {"bytes that do not print", std::string(GPX10) + "<wpt lat=\"\xC3\xA9\" lon=\"1\"/></gpx>", 3,
         "line 3: latitude \"??\" is not a decimal number"},
        {"no lon attribute", std::string(GPX10) + "\n<wpt lat=\"1\"/></gpx>", 4, "line 4: <wpt> has no lon attribute"},
        {"no lat attribute on a route point", std::string(GPX11) + "<rte>\n<rtept lon=\"1\"/></rte></gpx>", 4,
         "line 4: <rtept> has no lat attribute"},
        {"a bad waypoint stops the run though a route follows",
         std::string(GPX11) + "<wpt lat=\"100\" lon=\"0\"/>\n<rte><rtept lat=\"1\" lon=\"2\"/></rte></gpx>", 3,
         "line 3: latitude 100 is outside -90 to 90"},
        {"the first of two faults", std::string(GPX11) + "<wpt lat=\"1\" lon=\"x\"/>\n<wpt lat=\"y\" lon=\"1\"/></gpx>",
         3, "line 3: longitude \"x\" is not a decimal number"},
        // Coordinates of KML.
        {"latitude out of range on the third line of the coordinates",
         std::string(KML) + "<Placemark><LineString><coordinates>\n-121.9,36.8\n-121.9,91\n</coordinates>"
                            "</LineString></Placemark></kml>",
         5, "line 5: latitude 91 is outside -90 to 90"},
        {"longitude out of range in a Point",
         std::string(KML) + "<Placemark><Point>\n<coordinates>200,10</coordinates></Point></Placemark></kml>", 4,
         "line 4: longitude 200 is outside -180 to 180"},
        {"one number", std::string(KML) + "<Placemark><Point><coordinates>-121.9</coordinates></Point></Placemark></kml>",
         3, "line 3: coordinates \"-121.9\" are not lon,lat or lon,lat,alt"},
        {"four numbers",
         std::string(KML) + "<Placemark><LineString><coordinates>1,2,3 1,2,3,4</coordinates></LineString></Placemark></kml>",
         3, "line 3: coordinates \"1,2,3,4\" are not lon,lat or lon,lat,alt"},
        {"an empty field",
         std::string(KML) + "<Placemark><LineString><coordinates>1,,2</coordinates></LineString></Placemark></kml>", 3,
         "line 3: coordinates \"1,,2\" are not lon,lat or lon,lat,alt"},
        {"a trailing comma",
         std::string(KML) + "<Placemark><LineString><coordinates>1,2,</coordinates></LineString></Placemark></kml>", 3,
         "line 3: coordinates \"1,2,\" are not lon,lat or lon,lat,alt"},
        {"a space after the comma splits the tuple",
         std::string(KML) + "<Placemark><LineString><coordinates>\n-121.9, 36.8</coordinates></LineString></Placemark></kml>",
         4, "line 4: coordinates \"-121.9,\" are not lon,lat or lon,lat,alt"},
        {"latitude text", std::string(KML) + "<Placemark><Point><coordinates>1,N36</coordinates></Point></Placemark></kml>",
         3, "line 3: latitude \"N36\" is not a decimal number"},
        {"longitude nan",
         std::string(KML) + "<Placemark><Point><coordinates>nan,36</coordinates></Point></Placemark></kml>", 3,
         "line 3: longitude \"nan\" is not a decimal number"},
        {"altitude text",
         std::string(KML) + "<Placemark><Point><coordinates>1,2,high</coordinates></Point></Placemark></kml>", 3,
         "line 3: altitude \"high\" is not a decimal number"},
        {"a Point with two positions",
         std::string(KML) + "<Placemark>\n<Point><coordinates>1,2 3,4</coordinates></Point></Placemark></kml>", 4,
         "line 4: a Point must hold exactly one lon,lat position"},
        {"a Point with empty coordinates",
         std::string(KML) + "<Placemark>\n<Point><coordinates> </coordinates></Point></Placemark></kml>", 4,
         "line 4: a Point must hold exactly one lon,lat position"},
        {"a Point without coordinates",
         std::string(KML) + "<Placemark><Point/></Placemark></kml>", 3,
         "line 3: a Point must hold exactly one lon,lat position"},
        // Documents without a route.
        {"GPX with an empty track only", std::string(GPX11) + "<trk><trkseg></trkseg></trk>\n</gpx>\n",
         4, "line 4: no route or waypoints"},
        {"empty gpx element", "<gpx/>", 1, "line 1: no route or waypoints"},
        {"KML without placemarks", std::string(KML) + "<Document>\n<name>empty</name>\n</Document>\n</kml>\n", 6,
         "line 6: no route or waypoints"},
        {"GPX route without points",
         std::string(GPX11) + "<wpt lat=\"1\" lon=\"2\"/>\n<rte><name>r</name></rte></gpx>", 4,
         "line 4: the route <rte> holds no <rtept>"},
        {"KML LineString without coordinates",
         std::string(KML) + "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>\n"
                            "<Placemark><LineString>\n<coordinates>\n</coordinates></LineString></Placemark></kml>",
         4, "line 4: the LineString holds no coordinates"},
        {"first element neither gpx nor kml",
         "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><wpt lat=\"1\" lon=\"2\"/></svg>", 2,
         "line 2: the first element is <svg>, not <gpx> or <kml>"},
        {"prefixed other root", "\n\n<x:route xmlns:x=\"urn:x\"/>", 3,
         "line 3: the first element is <x:route>, not <gpx> or <kml>"},
        // Malformed XML: expat's own message.
        {"mismatched tag", std::string(GPX11) + "<wpt lat=\"1\" lon=\"2\">\n</gpx>\n", 4, "line 4: mismatched tag"},
        {"document not closed", std::string(GPX11) + "<wpt lat=\"1\" lon=\"2\"/>\n", 4, "line 4: no element found"},
        {"empty file", "", 1, "line 1: no element found"},
        {"declaration only", "<?xml version=\"1.0\"?>\n", 2, "line 2: no element found"},
        {"text after the document", "<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>\n\njunk\n", 3,
         "line 3: junk after document element"},
        {"a text file starting with a tag", "<36.8 -121.9\n", 1, "line 1: not well-formed (invalid token)"},
        {"unquoted attribute", std::string(GPX10) + "\n<wpt lat=1 lon=2/></gpx>", 4,
         "line 4: not well-formed (invalid token)"},
        {"undefined entity", std::string(KML) + "<Placemark>\n<name>&nbsp;</name></Placemark></kml>", 4,
         "line 4: undefined entity"},
    };
    // The status, the reported line and the exact message text must all match for each case.
    for (const XmlErrorCase &c : cases) {
        const XmlResult r = readXml(c.doc);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.errLine, c.line) << c.name;
        EXPECT_EQ(r.why, c.why) << c.name;
    }
}

// Status 2 sets line to 0 and clears why, so a caller can tell an unreadable file from a refused
// document by status alone.
TEST(ReadXmlRoute, AFileThatCannotBeReadIsNotADocumentFault)
{
    FILE *const fp = fopen(".", "r"); // a directory opens but does not read
    ASSERT_NE(fp, nullptr);
    std::vector<RoutePoint> points;
    long line = -1;
    // why starts non-empty so the test can see that the reader clears it.
    std::string why = "unchanged";
    EXPECT_EQ(readXmlRoute(fp, &points, &line, &why), 2);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(why, "");
    fclose(fp);
}

// A big route streams through in blocks: a LineString of 200000 tuples on
// one line (each tuple cut by a block boundary somewhere) and a GPX file
// of 200000 waypoints, one per line.  Positions are k / 1000 degrees, so
// each expected value is the correctly rounded quotient of two integers,
// as the reader's conversion of the printed decimal is.
TEST(ReadXmlRoute, StreamsABigRouteThroughInBlocks)
{
    const int count = 200000;
    // (i * 7) % 179999 runs from 0 to 179998, so latitudes run from -89.999 to 89.999 and stay
    // inside the range. For example, i = 1 gives -89992, printed "-89.992". The largest product,
    // 1399993, fits in an int.
    auto latMilli = [](int i) { return -89999 + (i * 7) % 179999; };
    // Longitudes run from -179.999 to 179.999. For example, i = 2 gives -179973, printed
    // "-179.973". The product i * 13 stays below 2600000.
    auto lonMilli = [](int i) { return -179999 + (i * 13) % 359999; };
    // The sign is printed apart from the integer part because -500 / 1000 is 0 in C++. Printing
    // "%d" of the quotient would lose the minus, while this gives "-0.500".
    auto decimal = [](int milli) {
        char buf[32];
        snprintf(buf, sizeof buf, "%s%d.%03d", milli < 0 ? "-" : "", (milli < 0 ? -milli : milli) / 1000,
                 (milli < 0 ? -milli : milli) % 1000);
        return std::string(buf);
    };

    std::string kml = std::string(KML) + "<Placemark><LineString><coordinates>";
    std::string gpx = GPX11;
    for (int i = 0; i < count; i++) {
        kml += decimal(lonMilli(i)) + "," + decimal(latMilli(i)) + ",0 ";
        gpx += "<wpt lat=\"" + decimal(latMilli(i)) + "\" lon=\"" + decimal(lonMilli(i)) + "\"/>\n";
    }
    kml += "</coordinates></LineString></Placemark></kml>\n";
    gpx += "</gpx>\n";
    // This confirms the generated KML exceeds 4 * 65536 = 262144 bytes, so the test really drives
    // the reader through many block boundaries.
    ASSERT_GT(kml.size(), 4u * 65536u);

    const XmlResult k = readXml(kml);
    const XmlResult g = readXml(gpx);
    ASSERT_EQ(k.status, 0) << k.why;
    ASSERT_EQ(g.status, 0) << g.why;
    ASSERT_EQ(k.points.size(), static_cast<size_t>(count));
    ASSERT_EQ(g.points.size(), static_cast<size_t>(count));
    // Reports stop after five bad points, so a fault that hits every point does not print 200000
    // failures.
    int wrong = 0;
    for (int i = 0; i < count && wrong < 5; i++) {
        const double lat = latMilli(i) / 1000.0;
        const double lon = lonMilli(i) / 1000.0;
        const bool ok = k.points[i].lat == lat && k.points[i].lon == lon && k.points[i].line == 3
                        && g.points[i].lat == lat && g.points[i].lon == lon && g.points[i].line == 3 + i;
        if (!ok) {
            wrong++;
            ADD_FAILURE() << "point " << i << ": kml " << k.points[i].lat << " " << k.points[i].lon << " line "
                          << k.points[i].line << ", gpx " << g.points[i].lat << " " << g.points[i].lon << " line "
                          << g.points[i].line << ", expected " << lat << " " << lon;
        }
    }
}

// ---------------------------------------------------------------------
// readXmlRoute: files written by other programs
// ---------------------------------------------------------------------

struct FileCase {
    // A file name relative to tests/data in the source tree.
    const char *file; // under tests/data
    std::vector<Expected> points;
};

// The same choice rules checked on files from outside tools. The expected lines are where each
// chosen wpt, rtept or coordinate tuple sits in those files: rte over wpt, and the LineString over
// the Point placemarks that come before it.
TEST(ReadXmlRoute, ReadsFilesWrittenByGisAndGpsTools)
{
    const std::vector<FileCase> cases = {
        // gpsbabel 1.8.0: "-i csv" of the three waypoints WP01 to WP03,
        // "-o gpx" (GPX 1.0, wpt only).
        {"gpsbabel_wpt10.gpx", {{36.8, -121.9, 5}, {36.815, -121.85, 10}, {-12.5, 179.99, 15}}},
        // gpsbabel 1.8.0: the route R1 to R4 ("-x transform,rte=wpt,del")
        // merged with WP01 to WP03, "-o gpx,gpxver=1.1": wpt first, then
        // the rte, which is the route.
        {"gpsbabel_route11.gpx",
         {{36.7, -122.0, 23}, {36.75, -121.95, 28}, {36.775, -121.9125, 33}, {36.76, -121.88, 38}}},
        // gpsbabel 1.8.0: the file above "-o kml": Point placemarks of
        // the waypoints and of the route points, then the LineString.
        {"gpsbabel_route.kml",
         {{36.7, -122.0, 183}, {36.75, -121.95, 184}, {36.775, -121.9125, 185}, {36.76, -121.88, 186}}},
        // ogr2ogr (GDAL 3.6.2) from a GeoJSON LineString: "-f KML", all
        // tuples on one line, and "-f GPX -lco FORCE_GPX_ROUTE=YES".
        {"ogr2ogr_line.kml", {{36.8, -121.9, 8}, {36.815, -121.85, 8}, {36.83, -121.8, 8}, {36.845, -121.75, 8}}},
        {"ogr2ogr_route.gpx", {{36.8, -121.9, 6}, {36.815, -121.85, 8}, {36.83, -121.8, 10}, {36.845, -121.75, 12}}},
        // ogr2ogr (GDAL 3.6.2) from GeoJSON Points, one with an altitude
        // of 12.5: "-f KML".
        {"ogr2ogr_points.kml", {{36.8, -121.9, 7}, {36.815, -121.85, 11}}},
    };
    // LUROV_SOURCE_DIR must be defined when this test is compiled. The path is that directory,
    // then "/tests/data/", then the file name.
    for (const FileCase &c : cases)
        expectPoints(readXmlFile(std::string(LUROV_SOURCE_DIR) + "/tests/data/" + c.file), c.points, c.file);
}

// ---------------------------------------------------------------------
// Header lines and rows
// ---------------------------------------------------------------------

struct HeaderCase {
    // line carries no terminator, and result is 1 for a header and 0 otherwise. The other fields
    // are checked only when result is 1. columns counts every cell, including an empty last one.
    std::string line;
    int result;
    char separator;
    int latColumn, lonColumn, columns;
};

// Recognised names are lat and latitude, and lon, lng, long and longitude, in any case. A name may
// be quoted with "" doubling inside quotes, and spaces, tabs and CR around it are trimmed. Cells
// are split by comma, semicolon or tab. Latitude and longitude must each be named exactly once,
// and other cells may hold any text. A single cell, a bare space as separator, a name with extra
// characters and a NUL byte all refuse the line.
TEST(ParseHeaderLine, NamesTheLatitudeAndLongitudeColumns)
{
    // "id;name;lon;lat;" gives lat 3, lon 2 and columns 5, because the trailing semicolon opens an
    // empty fifth cell.
    const std::vector<HeaderCase> cases = {
        {"lat,lon", 1, ',', 0, 1, 2},
        {"latitude,longitude", 1, ',', 0, 1, 2},
        {"Latitude,Longitude", 1, ',', 0, 1, 2},
        {"LAT;LON", 1, ';', 0, 1, 2},
        {"lon\tlat", 1, '\t', 1, 0, 2},
        {"lng,lat", 1, ',', 1, 0, 2},
        {"Long;Latitude", 1, ';', 1, 0, 2},
        {"LONGITUDE\tLaT", 1, '\t', 1, 0, 2},
        {"name,lat,lon,depth", 1, ',', 1, 2, 4},
        {"id;name;lon;lat;", 1, ';', 3, 2, 5},
        {"\"lat\",\"lon\"", 1, ',', 0, 1, 2},
        {"\"Name\",\"Latitude\",\"Longitude\"", 1, ',', 1, 2, 3},
        {"\"say \"\"hi\"\"\";\"lon\";\"lat\"", 1, ';', 2, 1, 3},
        {"\"Point, north\",lat,lon", 1, ',', 1, 2, 3},
        {"  lat ,\tlon  \r", 1, ',', 0, 1, 2},
        {"lat \t lon", 1, '\t', 0, 1, 2},
        {"lat;lon,x", 0, 0, 0, 0, 0},  // under ',' "lat;lon" names nothing; under ';' "lon,x" neither
        {"lat", 0, 0, 0, 0, 0},        // one column only: read as a waypoint line, which refuses it
        {"name,lon,depth", 0, 0, 0, 0, 0},
        {"lat,lat,lon", 0, 0, 0, 0, 0},
        {"lat,lon,longitude", 0, 0, 0, 0, 0},
        {"36.8,-121.9", 0, 0, 0, 0, 0},
        {"36.8 -121.9", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
        {"# lat,lon", 0, 0, 0, 0, 0},
        {"lat lon", 0, 0, 0, 0, 0},
        {"\"lat,lon\"", 0, 0, 0, 0, 0},
        {"\"lat\"x,lon", 0, 0, 0, 0, 0},
        {"lat,\"lon", 0, 0, 0, 0, 0},
        {"latitude (deg),longitude (deg)", 0, 0, 0, 0, 0},
        {"lat_dd,lon_dd", 0, 0, 0, 0, 0},
        {std::string("lat\0,lon", 8), 0, 0, 0, 0, 0},
        {"\xEF\xBB\xBFlat,lon", 0, 0, 0, 0, 0}, // the driver skips the byte order mark first
    };
    for (const HeaderCase &c : cases) {
        // Filled with values the parser would never set, so a refused line can be shown to leave
        // the layout untouched.
        ColumnLayout layout = {'x', -1, -1, -1};
        // The line is not terminated after len, as a row in a buffer may not be.
        const std::string buf = c.line + "Z";
        // The length passed is that of the line alone, not of buf.
        EXPECT_EQ(parseHeaderLine(buf.data(), c.line.size(), &layout), c.result) << '"' << c.line << '"';
        if (c.result == 1) {
            EXPECT_EQ(layout.separator, c.separator) << '"' << c.line << '"';
            EXPECT_EQ(layout.latColumn, c.latColumn) << '"' << c.line << '"';
            EXPECT_EQ(layout.lonColumn, c.lonColumn) << '"' << c.line << '"';
            EXPECT_EQ(layout.columns, c.columns) << '"' << c.line << '"';
        } else {
            EXPECT_EQ(layout.separator, 'x') << '"' << c.line << '"';
        }
    }
}

// header is parsed first to give the layout. result is 0 for a point, 1 for a row to skip and -1
// for a bad row, and lat and lon are checked only on 0.
struct RowCase {
    const char *header;
    std::string row;
    int result;
    double lat, lon;
};

// Blank rows, rows of empty cells and rows whose first non-blank character is '#' are skipped. A
// row may stop short of the header's width once it has reached both named columns. A cell beyond
// the header must be empty. Cells the header names may not hold anything but a decimal number in
// range, while cells it does not name may hold any text. Quotes must close and must take up the
// whole cell.
TEST(ParseColumnRow, ReadsRowsInTheHeadersColumnOrder)
{
    const std::vector<RowCase> cases = {
        {"lat,lon", "36.8,-121.9", 0, 36.8, -121.9},
        {"lat,lon", " 36.8 , -121.9 \r", 0, 36.8, -121.9},
        {"lat,lon", "\"36.8\",\"-121.9\"", 0, 36.8, -121.9},
        {"lat,lon", "+90,-180", 0, 90.0, -180.0},
        {"lat,lon", "-90.0,180.", 0, -90.0, 180.0},
        {"lat,lon", ".5,-1.215e2", 0, 0.5, -121.5},
        {"lat,lon", "36.8,-121.9,", 0, 36.8, -121.9},       // an empty cell beyond the header
        {"lat,lon,name", "36.8,-121.9", 0, 36.8, -121.9},   // a short row that reaches both
        {"lon;lat", "-121.9;36.8", 0, 36.8, -121.9},
        {"lon\tlat", "-121.9\t36.8", 0, 36.8, -121.9},
        {"name,lat,lon,depth", "WP01,36.8,-121.9,12", 0, 36.8, -121.9},
        {"name,lat,lon,depth", "\"Point, north\",36.8,-121.9,\"deep, \"\"very\"\"\"", 0, 36.8, -121.9},
        {"name,lat,lon,depth", "not a number,36.8,-121.9,x y z", 0, 36.8, -121.9},
        {"Name;Latitude;Longitude", "\"A;B\";-12.5;179.99", 0, -12.5, 179.99},
        {"lat,lon", "", 1, 0, 0},
        {"lat,lon", " \t\r", 1, 0, 0},
        {"lat,lon", "# a comment", 1, 0, 0},
        {"lat,lon", "   #36.8,-121.9", 1, 0, 0},
        {"lat,lon", ",", 1, 0, 0},
        {"name,lat,lon", ",,,", 1, 0, 0},
        {"lat,lon", "\"\",\"\"", 1, 0, 0},
        {"lat\tlon", "\t", 1, 0, 0},
        {"lat,lon", "36.8", -1, 0, 0},
        {"lat,lon", "36.8,", -1, 0, 0},
        {"lat,lon", ",-121.9", -1, 0, 0},
        {"name,lat,lon", "WP01,36.8", -1, 0, 0},
        {"lat,lon", "36.8,abc", -1, 0, 0},
        {"lat,lon", "N36.8,-121.9", -1, 0, 0},
        {"lat,lon", "91,0", -1, 0, 0},
        {"lat,lon", "0,180.5", -1, 0, 0},
        {"lat,lon", "0,-180.0001", -1, 0, 0},
        {"lat,lon", "1e999,0", -1, 0, 0},
        {"lat,lon", "nan,0", -1, 0, 0},
        {"lat,lon", "0,inf", -1, 0, 0},
        {"lat,lon", "0x10,0", -1, 0, 0},
        {"lat,lon", "36.8 -121.9", -1, 0, 0},
        {"lat,lon", "36.8;-121.9", -1, 0, 0},
        {"lat;lon", "36,8;-121,9", -1, 0, 0},       // decimal commas
        {"lat,lon", "36,8,-121,9", -1, 0, 0},       // decimal commas, not 36 and 8
        {"lat,lon", "36.8,-121.9,WP01", -1, 0, 0},  // a column the header does not name
        {"lat,lon", "36.8,-121.9 # start", -1, 0, 0},
        {"lat,lon", "\" 36.8\",-121.9", -1, 0, 0},
        {"lat,lon", "\"36.8\"x,-121.9", -1, 0, 0},
        {"lat,lon", "\"36.8,-121.9", -1, 0, 0},
        {"name,lat,lon", "\"open,36.8,-121.9", -1, 0, 0},
        {"lat,lon,name", "36.8,-121.9,\"open", -1, 0, 0},
        {"lat,lon", std::string("36.8,-121.9\0", 12), -1, 0, 0},
    };
    for (const RowCase &c : cases) {
        // The layout comes from parseHeaderLine itself, so each row is read under exactly the
        // layout its header yields.
        ColumnLayout layout = {};
        ASSERT_EQ(parseHeaderLine(c.header, strlen(c.header), &layout), 1) << c.header;
        // -1000 lies outside both ranges, so any write to lat or lon on a skipped or refused row
        // shows up.
        double lat = -1000.0;
        double lon = -1000.0;
        // The appended "9" would turn "-121.9" into "-121.99" if the parser read past the given
        // length, and the lon check would catch that.
        const std::string buf = c.row + "9"; // not terminated after len
        // A label of header and row for the failure messages.
        const std::string row = std::string(c.header) + " / \"" + c.row + "\"";
        EXPECT_EQ(parseColumnRow(buf.data(), c.row.size(), layout, &lat, &lon), c.result) << row;
        if (c.result == 0) {
            EXPECT_EQ(lat, c.lat) << row;
            EXPECT_EQ(lon, c.lon) << row;
        } else {
            EXPECT_EQ(lat, -1000.0) << row;
            EXPECT_EQ(lon, -1000.0) << row;
        }
    }
}

// Only the exact three-byte UTF-8 mark is skipped, and only once: two marks in a row give 3. A
// cut-off mark, a wrong third byte or the UTF-16 mark give 0.
TEST(SkipByteOrderMark, SkipsTheUtf8MarkOnly)
{
    const struct {
        std::string s;
        size_t skip;
    } cases[] = {
        {"\xEF\xBB\xBF" "36.8 -121.9", 3},
        {"\xEF\xBB\xBF", 3},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", 3},
        {"\xEF\xBB", 0},
        {"\xEF\xBB\xBE", 0},
        {"36.8 -121.9", 0},
        {"", 0},
        {"\xFF\xFE", 0},
    };
    // The result is the number of bytes to skip, judged within the given length only.
    for (const auto &c : cases)
        EXPECT_EQ(skipByteOrderMark(c.s.data(), c.s.size()), c.skip) << '"' << c.s << '"';
}

} // namespace

// ------------------------------------------------ the run, end to end

#include "run_lurov.hpp"

namespace {

// The worked example's three waypoints (examples/monterey3.txt) in every
// form a waypoint file may take.  Each run must write exactly the golden
// files of that route: the form changes nothing downstream.
struct SameRouteCase {
    // name also becomes the test's name. fileName is the argument given to the run, and bytes are
    // that file's contents.
    const char *name;
    const char *fileName;
    std::string bytes;
};

// Every form yields the points (36.8, -121.9), (36.8, -121.7989) and (36.818, -121.7989). Trailing
// zeros as in "36.8000" give the same doubles. In the GPX 1.1 form, the rte outranks the stray wpt
// at 0,0, and the form named "route" without an extension is still read as GPX.
const SameRouteCase SAME_ROUTE_CASES[] = {
    {"UTF-8 byte order mark", "route.txt", "\xEF\xBB\xBF" "36.8000 -121.9000\n36.8000 -121.7989\n36.8180 -121.7989\n"},
    {"CSV export with names (lat, lon, name)", "route.csv",
     "36.80000, -121.90000, WP01\n36.80000, -121.79890, WP02\n36.81800, -121.79890, WP03\n"},
    {"header lat,lon", "route.csv", "lat,lon\n36.8,-121.9\n36.8,-121.7989\n36.818,-121.7989\n"},
    {"header with BOM, semicolons, other columns, longitude first", "route.csv",
     "\xEF\xBB\xBF" "\"Name\";\"Longitude\";\"Latitude\"\r\nA;-121.9;36.8\r\nB;-121.7989;36.8\r\nC;-121.7989;36.818\r\n"},
    {"header after a comment, tab separated", "route.tsv", "# from the plotter\nLAT\tLNG\n36.8\t-121.9\n36.8\t-121.7989\n36.818\t-121.7989\n"},
    {"GPX 1.1 route", "route.gpx",
     "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
     "<wpt lat=\"0\" lon=\"0\"/>\n"
     "<rte><rtept lat=\"36.8\" lon=\"-121.9\"/>\n<rtept lat=\"36.8\" lon=\"-121.7989\"/>\n"
     "<rtept lat=\"36.818\" lon=\"-121.7989\"/></rte>\n</gpx>\n"},
    {"GPX 1.0 waypoints, no extension in the name", "route",
     "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n<wpt lat=\"36.8\" lon=\"-121.9\"><name>A</name></wpt>\n"
     "<wpt lat=\"36.8\" lon=\"-121.7989\"/><wpt lat=\"36.818\" lon=\"-121.7989\"/></gpx>\n"},
    {"KML LineString, longitude first, with altitudes", "route.kml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark>"
     "<LineString><coordinates>\n  -121.9,36.8,0 -121.7989,36.8,0\n  -121.7989,36.818,0\n</coordinates></LineString>"
     "</Placemark></Document></kml>\n"},
    {"KML Point placemarks", "route.kml",
     "<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"><kml:Document>"
     "<kml:Placemark><kml:Point><kml:coordinates>-121.9,36.8</kml:coordinates></kml:Point></kml:Placemark>\n"
     "<kml:Placemark><kml:Point><kml:coordinates>-121.7989,36.8</kml:coordinates></kml:Point></kml:Placemark>\n"
     "<kml:Placemark><kml:Point><kml:coordinates>-121.7989,36.818</kml:coordinates></kml:Point></kml:Placemark>\n"
     "</kml:Document></kml:kml>\n"},
};

// A parameterised suite whose tests each receive one SameRouteCase.
class SameRoute : public testing::TestWithParam<SameRouteCase> {};

// Runs with the single file argument and compares the output with the golden set named
// "typical_yoyo". The run directory is removed only when nothing failed, so the files of a failing
// run stay for inspection.
TEST_P(SameRoute, WritesTheGoldenFilesOfThePlainRoute)
{
    const SameRouteCase &c = GetParam();
    LurovRun run;
    // The argument and the key in inputFiles must be the same name, so the run finds the bytes
    // under that name.
    run.args = {c.fileName};
    run.inputFiles[c.fileName] = c.bytes;
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    expectGoldenFiles(r, "typical_yoyo");
    if (!HasFailure())
        removeRunDir(r);
}

// Test names may hold only letters, digits and underscores. Every other character of the case name
// becomes '_', so "GPX 1.1 route" becomes "GPX_1_1_route".
INSTANTIATE_TEST_SUITE_P(Forms, SameRoute, testing::ValuesIn(SAME_ROUTE_CASES),
                         [](const testing::TestParamInfo<SameRouteCase> &info) {
                             std::string n;
                             for (const char *p = info.param.name; *p != '\0'; p++)
                                 n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// A bad document stops the run before anything is written, naming the
// file, the line and what is wrong.
TEST(BadRouteDocument, StopsNamingFileLineAndFault)
{
    // fileName is given as the argument and bytes as its contents. out is the whole expected
    // output: the file name, and for XML the reported line and message, or for text the line
    // number, the row quoted and a hint matching the kind of file.
    const struct {
        const char *fileName;
        const char *bytes;
        const char *out;
    } rows[] = {
        {"r.gpx", "<gpx>\n<wpt lat=\"36.8\" lon=\"-121.9\"/>\n<wpt lat=\"91\" lon=\"-121.9\"/>\n</gpx>\n",
         "\n*** BAD WAYPOINT FILE r.gpx: line 3: latitude 91 is outside -90 to 90 ***\n"},
        {"r.gpx", "<gpx>\n<wpt lat=\"36.8\" lon=\"-121.9\">\n</gpx>\n",
         "\n*** BAD WAYPOINT FILE r.gpx: line 3: mismatched tag ***\n"},
        {"r.kml", "<kml><Document>\n</Document></kml>\n",
         "\n*** BAD WAYPOINT FILE r.kml: line 2: no route or waypoints ***\n"},
        {"r.xml", "<svg/>\n", "\n*** BAD WAYPOINT FILE r.xml: line 1: the first element is <svg>, not <gpx> or <kml> ***\n"},
        {"r.csv", "lat,lon\n36.8,-121.9\n36.8;-121.8\n",
         "\n*** BAD WAYPOINT LINE 3 IN FILE r.csv ***\n    \"36.8;-121.8\"\nUnder a header line, each row holds a latitude "
         "(-90 to 90) and a longitude (-180 to 180) in decimal degrees in the columns the header names\n"},
        {"r.txt", "\xEF\xBB\xBF" "36.8 -121.9 5\n",
         "\n*** BAD WAYPOINT LINE 1 IN FILE r.txt ***\n    \"36.8 -121.9 5\"\nA waypoint line holds a latitude (-90 to 90) "
         "and a longitude (-180 to 180) in decimal degrees, separated by white space or one comma, e.g. 36.8167 -121.8171\n"},
    };
    // Each row gets a fresh run, so no output or files carry over between rows.
    for (const auto &row : rows) {
        LurovRun run;
        run.args = {row.fileName};
        run.inputFiles[row.fileName] = row.bytes;
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, 1) << row.bytes;
        // Both sides go through visible() before the comparison.
        EXPECT_EQ(visible(r.out), visible(row.out)) << row.bytes;
        // A refusal must leave no output files behind.
        EXPECT_TRUE(r.files.empty()) << row.bytes;
        // The run directory is kept whenever any check so far has failed.
        if (!HasFailure())
            removeRunDir(r);
    }
}

} // namespace

// readWaypointFile returns what a whole file yields: its points, an area
// polygon's rings, the source for the "Read" line, the warnings and the
// stop, each worded as the driver prints it, and prints nothing itself.
TEST(WaypointFile, ReturnsWhatTheFileYields)
{
    // The first polygon has an outer ring of four tuples and one inner ring of three. The second
    // has only an outer ring of three. In the area case only the first is read: four points, two
    // rings, a source naming polygon 1 of 2 with 1 hole, and one POLYGONS_LEFT_OUT warning for the
    // polygon left out.
    const std::string twoPolygons =
        "<kml><Placemark><Polygon>"
        "<outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,1</coordinates></LinearRing></outerBoundaryIs>"
        "<innerBoundaryIs><LinearRing><coordinates>0.2,0.2 0.3,0.2 0.3,0.3</coordinates></LinearRing></innerBoundaryIs>"
        "</Polygon></Placemark><Placemark><Polygon>"
        "<outerBoundaryIs><LinearRing><coordinates>5,5 6,5 6,6</coordinates></LinearRing></outerBoundaryIs>"
        "</Polygon></Placemark></kml>\n";
    // routeNumber and area go into the read options. read, points, rings and source are what a
    // successful read gives, and the last four fields name the one warning and the stop.
    const struct Case {
        const char *name;
        std::string bytes;
        int routeNumber;
        bool area;
        bool read;
        size_t points;
        size_t rings;
        const char *source;
        const char *warningCode; // the one warning, "" for none
        // "" means the read must not stop with an error. The message and detail for that case are
        // also "".
        const char *errorCode;
        const char *message;
        // Only the start of the detail is compared, and an empty start matches any detail.
        const char *detailStart;
    } cases[] = {
        {"two text lines", "36.5 -121.5\n37 -122\n", 0, false, true, 2, 0, "text", "", "", "", ""},
        {"a bad second line", "36.5 -121.5\nnot a line\n", 0, false, false, 1, 0, "", "", "BAD_WAYPOINT_LINE",
         "\n*** BAD WAYPOINT LINE 2 IN FILE f.txt ***\n", "    \"not a line\"\nA waypoint line holds"},
        {"a text file has one route", "36.5 -121.5\n", 2, false, false, 1, 0, "", "", "NO_SUCH_ROUTE",
         "\n*** NO SUCH ROUTE: f.txt holds 1 route: --route takes 1, not 2 ***\n", ""},
        {"a byte order mark alone", "\xEF\xBB\xBF", 0, false, false, 0, 0, "", "", "", "", ""},
        {"the first of two area polygons", twoPolygons, 0, true, true, 4, 2, "KML polygon 1 of 2, 1 hole",
         "POLYGONS_LEFT_OUT", "", "", ""},
    };
    for (const Case &c : cases) {
        WaypointReadOptions options;
        options.routeNumber = c.routeNumber;
        options.area = c.area;
        // Standard output is captured to prove the reader prints nothing itself, even when it
        // stops.
        testing::internal::CaptureStdout();
        const WaypointRead r = readWaypointFile(c.bytes, "f.txt", options);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(r.read, c.read) << c.name;
        EXPECT_EQ(r.points.size(), c.points) << c.name;
        EXPECT_EQ(r.rings.size(), c.rings) << c.name;
        // The source is checked only when the file was read.
        if (c.read) {
            EXPECT_EQ(r.source, c.source) << c.name;
        }
        // An ASSERT here ends the test on a wrong warning count, so warnings[0] below is only read
        // when exactly one warning exists.
        ASSERT_EQ(r.warnings.size(), c.warningCode[0] != '\0' ? 1u : 0u) << c.name;
        if (!r.warnings.empty()) {
            EXPECT_STREQ(r.warnings[0].code, c.warningCode) << c.name;
        }
        EXPECT_EQ(r.error.code, c.errorCode) << c.name;
        EXPECT_EQ(r.error.message, c.message) << c.name;
        // compare returns 0 when the detail begins with detailStart.
        EXPECT_EQ(r.error.detail.compare(0, strlen(c.detailStart), c.detailStart), 0) << c.name << ": " << r.error.detail;
        EXPECT_FALSE(r.outOfMemory) << c.name;
    }
}
