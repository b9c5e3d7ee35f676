// Tests of what a GPX, KML, KMZ or GeoJSON document yields (routes,
// tracks, marks and areas), of the route taken from it and the warnings
// about the rest, and of the forms read besides: GIS spreadsheets, UTF-16
// text and windows-1252 GPX.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "read/routeForms.hpp"
#include "read/routeImport.hpp"
#include "run_lurov.hpp"

namespace {

const char *const KML_HEAD = "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n";

// One ring's positions as (longitude, latitude) pairs, in the order GeoJSON and KML write them.
// This is the reverse of LineWant, which stores latitude first.
struct Ring {
    std::vector<std::pair<double, double>> lonLat;
};

// One expected polygon: the name of the Placemark or Feature it came from, and its rings with the
// outer ring first.
struct PolygonWant {
    std::string name;
    std::vector<Ring> rings; // outer, then holes
};

// Reads a document and records a wrong status as a non-fatal failure that carries the reader's
// reason. The document is still returned, so the caller's own checks run too. The reported line
// number is read but not checked here; the refusal cases below call readRouteDocument themselves
// to check it.
RouteDocument readDoc(const std::string &bytes, int kind, int wantStatus = 0)
{
    RouteDocument doc;
    long line = -1;
    std::string why;
    const int status = readRouteDocument(bytes.data(), bytes.size(), kind, &doc, &line, &why);
    EXPECT_EQ(status, wantStatus) << why;
    return doc;
}

// Compares polygons, their names, ring counts, point counts and each coordinate with EXPECT_EQ on
// doubles. A literal such as 0.2 in the document must therefore parse to the same double as the
// literal 0.2 in the expectation. An ASSERT that fails ends only this helper, not the calling
// test.
void expectPolygons(const RouteDocument &doc, const std::vector<PolygonWant> &want, const std::string &row)
{
    // The count is checked with ASSERT first, so the loop never indexes past the end of
    // doc.polygons when fewer polygons came out than expected.
    ASSERT_EQ(doc.polygons.size(), want.size()) << row;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(doc.polygons[i].name, want[i].name) << row << " polygon " << i;
        ASSERT_EQ(doc.polygons[i].rings.size(), want[i].rings.size()) << row << " polygon " << i;
        for (size_t r = 0; r < want[i].rings.size(); r++) {
            const std::vector<RoutePoint> &got = doc.polygons[i].rings[r];
            // The same guard for each ring's points, before got[k] is read.
            ASSERT_EQ(got.size(), want[i].rings[r].lonLat.size()) << row << " polygon " << i << " ring " << r;
            for (size_t k = 0; k < got.size(); k++) {
                // .first of a Ring pair is the longitude and .second the latitude, so lon is
                // compared with first.
                EXPECT_EQ(got[k].lon, want[i].rings[r].lonLat[k].first) << row << " " << i << "/" << r << "/" << k;
                EXPECT_EQ(got[k].lat, want[i].rings[r].lonLat[k].second) << row << " " << i << "/" << r << "/" << k;
            }
        }
    }
}

// Areas: KML Polygons in Placemarks and MultiGeometry, an inner ring
// written before the outer one, and GeoJSON Polygon and MultiPolygon,
// each with its name, in document order.
TEST(RouteDocumentAreas, KmlAndGeoJsonPolygonsWithTheirHoles)
{
    // Box has its outer ring written before the hole. The first Polygon of Pair writes
    // innerBoundaryIs before outerBoundaryIs and must still come out outer ring first. The second
    // Polygon of Pair carries an altitude on each position, which is dropped. Stn is a Point and
    // becomes a mark.
    const std::string kml =
        std::string(KML_HEAD)
        + "<Placemark><name>Box</name><Polygon><outerBoundaryIs><LinearRing><coordinates>"
          "0,0 1,0 1,1 0,0</coordinates></LinearRing></outerBoundaryIs>"
          "<innerBoundaryIs><LinearRing><coordinates>0.2,0.2 0.3,0.2 0.3,0.3 0.2,0.2</coordinates></LinearRing>"
          "</innerBoundaryIs></Polygon></Placemark>\n"
          "<Placemark><name>Pair</name><MultiGeometry>"
          "<Polygon><innerBoundaryIs><LinearRing><coordinates>5.5,5.5 5.6,5.5 5.5,5.6 5.5,5.5</coordinates>"
          "</LinearRing></innerBoundaryIs><outerBoundaryIs><LinearRing><coordinates>5,5 6,5 6,6 5,5"
          "</coordinates></LinearRing></outerBoundaryIs></Polygon>"
          "<Polygon><outerBoundaryIs><LinearRing><coordinates>7,7,0 8,7,0 8,8,0 7,7,0</coordinates></LinearRing>"
          "</outerBoundaryIs></Polygon></MultiGeometry></Placemark>\n"
          "<Placemark><name>Stn</name><Point><coordinates>9,9</coordinates></Point></Placemark>\n"
          "</Document></kml>\n";
    const RouteDocument k = readDoc(kml, ROUTE_KML);
    // The two Polygons of Pair's MultiGeometry become two polygons, each named Pair. In the first,
    // the ring written first in the file is expected as the second ring, the hole.
    expectPolygons(k,
                   {{"Box", {{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {{{0.2, 0.2}, {0.3, 0.2}, {0.3, 0.3}, {0.2, 0.2}}}}},
                    {"Pair", {{{{5, 5}, {6, 5}, {6, 6}, {5, 5}}}, {{{5.5, 5.5}, {5.6, 5.5}, {5.5, 5.6}, {5.5, 5.5}}}}},
                    {"Pair", {{{{7, 7}, {8, 7}, {8, 8}, {7, 7}}}}}},
                   "KML");
    // The Point placemark is the only mark, and no LineString means no route.
    ASSERT_EQ(k.marks.size(), 1u);
    EXPECT_EQ(k.marks[0].name, "Stn");
    EXPECT_TRUE(k.routes.empty());

    // The same areas in GeoJSON: a Polygon with a hole, and a MultiPolygon whose second polygon
    // has three numbers per position.
    const std::string json =
        "{\"type\": \"FeatureCollection\", \"features\": [\n"
        "{\"type\": \"Feature\", \"properties\": {\"name\": \"Box\"}, \"geometry\": {\"type\": \"Polygon\", "
        "\"coordinates\": [[[0, 0], [1, 0], [1, 1], [0, 0]], [[0.2, 0.2], [0.3, 0.2], [0.3, 0.3], [0.2, 0.2]]]}},\n"
        "{\"type\": \"Feature\", \"properties\": {\"name\": \"Pair\"}, \"geometry\": {\"type\": \"MultiPolygon\", "
        "\"coordinates\": [[[[5, 5], [6, 5], [6, 6], [5, 5]]], [[[7, 7, 0], [8, 7, 0], [8, 8, 0], [7, 7, 0]]]]}}\n"
        "]}\n";
    const RouteDocument g = readDoc(json, ROUTE_GEOJSON);
    // Each polygon of the MultiPolygon is a separate entry with the Feature's name. That makes
    // three polygons in all, the count the refusal message below reports.
    expectPolygons(g,
                   {{"Box", {{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {{{0.2, 0.2}, {0.3, 0.2}, {0.3, 0.3}, {0.2, 0.2}}}}},
                    {"Pair", {{{{5, 5}, {6, 5}, {6, 6}, {5, 5}}}}},
                    {"Pair", {{{{7, 7}, {8, 7}, {8, 8}, {7, 7}}}}}},
                   "GeoJSON");

    // A file of areas only has no route to plan.
    const RouteDocument onlyAreas = readDoc(json, ROUTE_GEOJSON);
    RouteChoice choice;
    std::string why;
    // Status 2 is the refusal for a document with only areas. The ChooseRoute tests further down
    // get status 1 when a route number lies beyond the file.
    EXPECT_EQ(chooseRoute(onlyAreas, "areas.geojson", 0, &choice, &why), 2);
    EXPECT_EQ(why, "it holds only areas (3 polygons), no route or waypoints");
}


// ---------------------------------------------------------------------
// What a document yields
// ---------------------------------------------------------------------

struct LineWant {
    // Name of the route, track or line; an empty string when the source gives none.
    std::string name;
    // Points as (latitude, longitude), the reverse of the order in which KML and GeoJSON write
    // positions.
    std::vector<std::pair<double, double>> latLon;
};

// Compares lines, their names and each point exactly. got[i].points is indexed only after its size
// has been asserted equal to the expected size.
void expectLines(const std::vector<RouteLine> &got, const std::vector<LineWant> &want, const std::string &row)
{
    ASSERT_EQ(got.size(), want.size()) << row;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].name, want[i].name) << row << " line " << i;
        ASSERT_EQ(got[i].points.size(), want[i].latLon.size()) << row << " line " << i;
        for (size_t k = 0; k < want[i].latLon.size(); k++) {
            EXPECT_EQ(got[i].points[k].lat, want[i].latLon[k].first) << row << " line " << i << " point " << k;
            EXPECT_EQ(got[i].points[k].lon, want[i].latLon[k].second) << row << " line " << i << " point " << k;
        }
    }
}

// One document and everything it should yield, in document order. markNames holds "" for a
// waypoint or Point that has no usable name.
struct DocCase {
    const char *name;
    int kind;
    std::string bytes;
    std::vector<LineWant> routes;
    std::vector<LineWant> tracks;
    std::vector<std::string> markNames;
};

const std::string GPX_HEAD = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                             "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";

TEST(RouteDocument, EveryRouteTrackAndMarkInDocumentOrder)
{
    // GPX: the two segments of T1 join into one track of three points, and the empty track yields
    // nothing. The unnamed route and waypoint give "". KML: "1,2" is lon,lat, so it yields lat 2
    // lon 1. A Point inside the MultiGeometry becomes a mark named M. A gx:Track is a route named
    // by a <name> that follows it, and space-separated gx:coord values with padding are read.
    // GeoJSON: a numeric name gives "", a null geometry gives nothing, and a GeometryCollection is
    // opened into its parts.
    const std::vector<DocCase> cases = {
        {"GPX: routes, a track of two segments joined, an empty track left out, named waypoints",
         ROUTE_GPX,
         GPX_HEAD + "<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>\n"
                    "<rte><name>R1</name><rtept lat=\"3\" lon=\"4\"><name>p</name></rtept></rte>\n"
                    "<trk><name>T1</name><trkseg><trkpt lat=\"5\" lon=\"6\"/><trkpt lat=\"7\" lon=\"8\"/></trkseg>"
                    "<trkseg><trkpt lat=\"9\" lon=\"10\"/></trkseg></trk>\n"
                    "<trk><name>empty</name><trkseg/></trk>\n"
                    "<rte><rtept lat=\"11\" lon=\"12\"/><rtept lat=\"13\" lon=\"14\"/></rte>\n"
                    "<wpt lat=\"15\" lon=\"16\"/>\n</gpx>\n",
         {{"R1", {{3, 4}}}, {"", {{11, 12}, {13, 14}}}},
         {{"T1", {{5, 6}, {7, 8}, {9, 10}}}},
         {"A", ""}},
        {"KML: LineStrings in MultiGeometry, a gx:Track, Points, all named by their placemark",
         ROUTE_KML,
         std::string(KML_HEAD)
             + "<Placemark><name>M</name><MultiGeometry><LineString><coordinates>1,2 3,4</coordinates></LineString>"
               "<Point><coordinates>5,6</coordinates></Point>"
               "<LineString><coordinates>7,8</coordinates></LineString></MultiGeometry></Placemark>\n"
               "<Placemark><gx:Track xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><when>x</when>"
               "<gx:coord>9 10 0</gx:coord><gx:coord> 11 12 </gx:coord></gx:Track><name>late name</name></Placemark>\n"
               "</Document></kml>\n",
         {{"M", {{2, 1}, {4, 3}}}, {"M", {{8, 7}}}, {"late name", {{10, 9}, {12, 11}}}},
         {},
         {"M"}},
        {"GeoJSON: a FeatureCollection of every geometry type, GeometryCollection opened",
         ROUTE_GEOJSON,
         "{\"type\": \"FeatureCollection\", \"features\": [\n"
         "{\"type\": \"Feature\", \"properties\": {\"name\": \"P\"}, \"geometry\": {\"type\": \"Point\", "
         "\"coordinates\": [1, 2]}},\n"
         "{\"type\": \"Feature\", \"properties\": {\"name\": \"ML\"}, \"geometry\": {\"type\": \"MultiLineString\", "
         "\"coordinates\": [[[3, 4], [5, 6]], [[7, 8, 100]]]}},\n"
         "{\"type\": \"Feature\", \"properties\": null, \"geometry\": null},\n"
         "{\"type\": \"Feature\", \"properties\": {\"name\": 5}, \"geometry\": {\"type\": \"GeometryCollection\", "
         "\"geometries\": [{\"type\": \"MultiPoint\", \"coordinates\": [[9, 10], [11, 12]]}, "
         "{\"type\": \"LineString\", \"coordinates\": [[13, 14], [15, 16]]}]}}\n"
         "]}\n",
         {{"ML", {{4, 3}, {6, 5}}}, {"ML", {{8, 7}}}, {"", {{14, 13}, {16, 15}}}},
         {},
         {"P", "", ""}},
        {"GeoJSON: a single Feature", ROUTE_GEOJSON,
         "{\"type\": \"Feature\", \"properties\": {\"name\": \"F\"}, \"geometry\": {\"type\": \"LineString\", "
         "\"coordinates\": [[-121.9, 36.8], [-121.8, 36.81]]}}",
         {{"F", {{36.8, -121.9}, {36.81, -121.8}}}},
         {},
         {}},
        {"GeoJSON: a bare geometry", ROUTE_GEOJSON, " \n{\"type\": \"Point\", \"coordinates\": [-180, -90]}", {}, {},
         {""}},
    };
    // Every case goes through readDoc, so each of these documents must read with status 0.
    for (const DocCase &c : cases) {
        const RouteDocument doc = readDoc(c.bytes, c.kind);
        // The kind passed in is kept on the document.
        EXPECT_EQ(doc.kind, c.kind) << c.name;
        expectLines(doc.routes, c.routes, std::string(c.name) + " routes");
        expectLines(doc.tracks, c.tracks, std::string(c.name) + " tracks");
        std::vector<std::string> names;
        for (const RouteMark &m : doc.marks)
            names.push_back(m.name);
        EXPECT_EQ(names, c.markNames) << c.name;
    }
}

TEST(RouteDocument, RefusesWhatCannotBeUsedNamingWhere)
{
    // status, line and why are the three outputs of readRouteDocument that each case checks.
    const struct {
        const char *name;
        int kind;
        std::string bytes;
        int status;
        long line;
        std::string why;
    } cases[] = {
        {"a bad second route is checked too", ROUTE_GPX,
         GPX_HEAD + "<rte><rtept lat=\"1\" lon=\"2\"/></rte>\n<rte><rtept lat=\"99\" lon=\"2\"/></rte></gpx>", 1, 4,
         "line 4: latitude 99 is outside -90 to 90"},
        {"a trkpt without lon", ROUTE_GPX, GPX_HEAD + "<trk><trkseg>\n<trkpt lat=\"1\"/></trkseg></trk></gpx>", 1, 4,
         "line 4: <trkpt> has no lon attribute"},
        {"a gx:coord of one number", ROUTE_KML,
         std::string(KML_HEAD) + "<Placemark><Track>\n<coord>9</coord></Track></Placemark></Document></kml>", 1, 4,
         "line 4: gx:coord \"9\" is not lon lat or lon lat alt"},
        {"a gx:Track without positions", ROUTE_KML,
         std::string(KML_HEAD) + "<Placemark>\n<Track></Track></Placemark></Document></kml>", 1, 4,
         "line 4: the gx:Track holds no gx:coord"},
        {"a Polygon without an outer ring", ROUTE_KML,
         std::string(KML_HEAD) + "<Placemark>\n<Polygon><innerBoundaryIs><LinearRing><coordinates>0,0 1,1 0,0"
                                 "</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark></Document></kml>",
         1, 4, "line 4: the Polygon has no outerBoundaryIs ring"},
        {"JSON syntax: the line of the fault", ROUTE_GEOJSON, "{\"type\": \"Feature\",\n\n \"geometry\": nul}", 1, 3,
         ""},
        {"GeoJSON latitude out of range, by feature", ROUTE_GEOJSON,
         "{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", "
         "\"coordinates\": [1, 2]}}, {\"type\": \"Feature\", \"geometry\": {\"type\": \"LineString\", "
         "\"coordinates\": [[1, 2], [3, 91]]}}]}",
         1, 0, "feature 2: latitude 91 is outside -90 to 90"},
        {"GeoJSON position of text", ROUTE_GEOJSON,
         "{\"type\": \"Point\", \"coordinates\": [\"-121.9\", 36.8]}", 1, 0,
         "feature 1: position [\"-121.9\",36.8] is not [longitude, latitude]"},
        {"GeoJSON longitude out of range", ROUTE_GEOJSON, "{\"type\": \"Point\", \"coordinates\": [180.5, 0]}", 1, 0,
         "feature 1: longitude 180.5 is outside -180 to 180"},
        {"GeoJSON without a line, point or area", ROUTE_GEOJSON, "{\"type\": \"FeatureCollection\", \"features\": []}",
         3, 0, "it is a GeoJSON document with no LineString or Point"},
        {"JSON that is not GeoJSON", ROUTE_GEOJSON, "{\"name\": \"package\"}", 3, 0,
         "it is JSON but not a GeoJSON FeatureCollection, Feature or geometry"},
        // A number beyond a double's range is a fault of the document,
        // named with its line, not an abort of the run.
        {"JSON number beyond a double", ROUTE_GEOJSON,
         "{\"type\": \"Point\", \"coordinates\": [1e400, 36.81]}", 1, 0,
         "not valid JSON: number overflow parsing '1e400'"},
        // A NUL byte is not the end of the text: what follows it is read,
        // and the document is refused.
        {"a NUL byte after the document", ROUTE_GEOJSON,
         "{\"type\": \"Point\", \"coordinates\": [1, 2]}\n\n" + std::string(1, '\0'), 1, 3,
         "line 3: not valid JSON: a NUL byte after the document, where only white space may follow"},
        {"a NUL byte, then more text", ROUTE_GEOJSON,
         "{\"type\": \"Point\", \"coordinates\": [1, 2]}" + std::string(1, '\0') + " {\"x\": 1}", 1, 1,
         "line 1: not valid JSON: a NUL byte after the document, where only white space may follow"},
        {"a NUL byte between two tokens", ROUTE_GEOJSON,
         "{\"type\": \"Point\",\n" + std::string(1, '\0') + "\"coordinates\": [1, 2]}", 1, 2,
         "line 2: not valid JSON: a NUL byte inside the document"},
    };
    // readRouteDocument is called directly, not through readDoc, so that each case's own status
    // and reported line can be compared.
    for (const auto &c : cases) {
        RouteDocument doc;
        long line = -1;
        std::string why;
        EXPECT_EQ(readRouteDocument(c.bytes.data(), c.bytes.size(), c.kind, &doc, &line, &why), c.status) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
        if (!c.why.empty())
            EXPECT_EQ(why, c.why) << c.name;
        else
            EXPECT_EQ(why.rfind("line 3: not valid JSON: ", 0), 0u) << c.name << ": " << why;
    }
}

// GPX declared windows-1252: the bytes 0x80 to 0x9F are the code page's
// characters, the others Latin-1; names come out in UTF-8.
TEST(RouteDocument, Windows1252GpxNamesComeOutInUtf8)
{
    // 0x96 and 0x80 lie in the code page's own range and must each become three UTF-8 bytes. 0xE9
    // is read as Latin-1 and becomes two bytes.
    const std::string gpx = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                            "<gpx version=\"1.1\" creator=\"t\"><rte><name>Survey \x96 caf\xE9 \x80</name>"
                            "<rtept lat=\"1\" lon=\"2\"/></rte></gpx>\n";
    // The kind comes from routeFileKind, so the test goes through the same detection path a run
    // uses, not a kind given by hand.
    const RouteDocument doc = readDoc(gpx, routeFileKind(gpx.data(), gpx.size()));
    ASSERT_EQ(doc.routes.size(), 1u);
    EXPECT_EQ(doc.routes[0].name, "Survey \xE2\x80\x93 caf\xC3\xA9 \xE2\x82\xAC");
    // An encoding expat does not know and this reader does not add is
    // still refused.
    const std::string other = "<?xml version=\"1.0\" encoding=\"koi8-r\"?>\n<gpx/>";
    RouteDocument d;
    long line = 0;
    std::string why;
    EXPECT_EQ(readRouteDocument(other.data(), other.size(), ROUTE_GPX, &d, &line, &why), 1);
    EXPECT_EQ(why, "line 1: unknown encoding");
}

TEST(RouteFileKind, TellsTheNewFormsByTheirFirstBytes)
{
    // GeoJSON is recognised after a UTF-8 byte order mark and white space. The zip local-file
    // header means KMZ. The four bytes that also start the shapefile in RefusedWithOneLine mean a
    // shapefile. "$" followed by a talker and sentence, or "!AIVDM", means NMEA, while "$ " before
    // numbers is still text.
    const struct {
        std::string head;
        int kind;
    } cases[] = {
        {"{\"type\": \"FeatureCollection\"", ROUTE_GEOJSON},
        {"\xEF\xBB\xBF \r\n{", ROUTE_GEOJSON},
        {std::string("PK\x03\x04\x14\x00", 6), ROUTE_KMZ},
        {std::string("\x00\x00\x27\x0A\x00\x00\x00\x00", 8), ROUTE_SHAPE},
        {"$GPGGA,123519,4807.038,N", ROUTE_NMEA},
        {"!AIVDM,1,1,,A,1", ROUTE_NMEA},
        {"$ 36.8 -121.9", ROUTE_TEXT},
        {"36.8 -121.9", ROUTE_TEXT},
    };
    // Each head is printed through visible() in a failure message because several of them hold NUL
    // or other control bytes.
    for (const auto &c : cases)
        EXPECT_EQ(routeFileKind(c.head.data(), c.head.size()), c.kind) << visible(c.head);
}

// The whole document goes to the parser in one piece: a token of 32 MB
// (one attribute) is scanned once.  Fed in 64 KB blocks, expat 2.5
// rescans a token that spans blocks from its start on every block: on
// the build machine that took 3.0 s for 8 MB, 10.2 s for 16 MB and 36.8 s
// for 32 MB, growing with the square of the size; in one piece 32 MB took
// 0.5 s.  The bound lies well between the two.
TEST(RouteDocument, AThirtyTwoMegabyteAttributeParsesInLinearTime)
{
    // 32 << 20 is 33,554,432 bytes of 'x', all inside one attribute value.
    const size_t size = 32u << 20;
    // The long value sits in an attribute the reader does not use, on an otherwise ordinary wpt.
    std::string gpx = GPX_HEAD + "<wpt lat=\"36.8\" lon=\"-121.9\" note=\"";
    gpx.append(size, 'x');
    gpx += "\"/>\n</gpx>\n";
    // steady_clock is used so that a change of the wall clock during the run cannot distort the
    // measured time.
    const auto start = std::chrono::steady_clock::now();
    RouteDocument doc;
    long line = 0;
    std::string why;
    const int status = readRouteDocument(gpx.data(), gpx.size(), ROUTE_GPX, &doc, &line, &why);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(status, 0) << why;
    // The waypoint after the long attribute is still read with its latitude, so the time covers a
    // complete parse.
    ASSERT_EQ(doc.marks.size(), 1u);
    EXPECT_EQ(doc.marks[0].at.lat, 36.8);
    EXPECT_LT(seconds, 5.0) << "a 32 MB attribute took " << seconds << " s";
}

// ---------------------------------------------------------------------
// The route taken and the warnings
// ---------------------------------------------------------------------

TEST(ChooseRoute, RefusesARouteNumberBeyondTheFile)
{
    // The reason uses "1 to 2" when the file holds several routes and "1" when it holds one, and
    // switches from routes to tracks by what the file holds. A file of waypoints only has no route
    // 1. All three cases return 1.
    const struct {
        const char *name;
        std::string gpx;
        int number;
        std::string why;
    } cases[] = {
        {"two routes", GPX_HEAD + "<rte><rtept lat=\"1\" lon=\"2\"/></rte><rte><rtept lat=\"1\" lon=\"2\"/></rte></gpx>",
         3, "f.gpx holds 2 routes: --route takes 1 to 2, not 3"},
        {"one track", GPX_HEAD + "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>", 2,
         "f.gpx holds 1 track: --route takes 1, not 2"},
        {"waypoints only", GPX_HEAD + "<wpt lat=\"1\" lon=\"2\"/><wpt lat=\"3\" lon=\"2\"/></gpx>", 1,
         "f.gpx holds no route or track, only 2 waypoints: there is no route 1"},
    };
    for (const auto &c : cases) {
        const RouteDocument doc = readDoc(c.gpx, ROUTE_GPX);
        RouteChoice choice;
        std::string why;
        EXPECT_EQ(chooseRoute(doc, "f.gpx", c.number, &choice, &why), 1) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

// More than ten leftovers are counted, not listed.
TEST(ChooseRoute, ListsTenLeftoversAndCountsTheRest)
{
    // One route of a single point, then twelve waypoints named W1 to W12 at latitude i, longitude
    // 1.
    std::string gpx = GPX_HEAD + "<rte><rtept lat=\"0\" lon=\"0\"/></rte>\n";
    for (int i = 1; i <= 12; i++)
        gpx += "<wpt lat=\"" + std::to_string(i) + "\" lon=\"1\"><name>W" + std::to_string(i) + "</name></wpt>\n";
    gpx += "</gpx>\n";
    const RouteDocument doc = readDoc(gpx, ROUTE_GPX);
    RouteChoice choice;
    std::string why;
    // The first route is planned, and the twelve waypoints off it make one warning.
    ASSERT_EQ(chooseRoute(doc, "f.gpx", 0, &choice, &why), 0);
    ASSERT_EQ(choice.warnings.size(), 1u);
    // Positions are printed with six decimals, as std::to_string of a double gives them. W3, for
    // example, reads "3.000000 1.000000".
    std::string want = "f.gpx also holds 12 waypoints off the route, not planned:";
    for (int i = 1; i <= 10; i++)
        want += std::string(i == 1 ? " " : ", ") + "\"W" + std::to_string(i) + "\" at " + std::to_string(i)
                + ".000000 1.000000";
    // Ten names are listed, and 12 - 10 = 2 are only counted.
    want += " and 2 more";
    EXPECT_EQ(choice.warnings[0], want);
}

// ---------------------------------------------------------------------
// Text forms: GIS spreadsheets and UTF-16
// ---------------------------------------------------------------------

TEST(ParseHeaderLine, ReadsGisExportColumns)
{
    // result 1 means a header and 0 means not. Columns count from 0, and X is the longitude and Y
    // the latitude. "X,Y,name," has four columns because the trailing separator opens an empty
    // one. ';' and tab separate as well as ','. A WKT column serves as both latitude and
    // longitude. A name given twice, or a coordinate without its partner, makes the line no
    // header.
    const struct {
        std::string line;
        int result;
        int latColumn, lonColumn, columns;
    } cases[] = {
        {"X,Y,name,", 1, 1, 0, 4},
        {"Y,X,name,", 1, 0, 1, 4},
        {"name;x;y", 1, 2, 1, 3},
        {"WKT,name", 1, 0, 0, 2},
        {"\"wkt\"\tid", 1, 0, 0, 2},
        {"lat,lon,X,Y", 1, 0, 1, 4},   // lat and lon come first
        {"X,Y,WKT", 1, 1, 0, 3},       // X and Y before WKT
        {"X,name", 0, 0, 0, 0},        // X without Y
        {"X,Y,X", 0, 0, 0, 0},         // X twice
        {"lat,X,Y", 0, 0, 0, 0},       // a latitude without a longitude is no header
        {"WKT,X", 0, 0, 0, 0},         // X without Y beside WKT
        {"WKT,wkt", 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // Each field starts at -7, and the separator at '?', so a field that parseHeaderLine
        // leaves unset shows up as a mismatch instead of passing by chance.
        ColumnLayout layout = {'?', -7, -7, -7};
        EXPECT_EQ(parseHeaderLine(c.line.data(), c.line.size(), &layout), c.result) << c.line;
        // The columns are compared only when the line is accepted as a header; a refused line may
        // leave them as they were.
        if (c.result == 1) {
            EXPECT_EQ(layout.latColumn, c.latColumn) << c.line;
            EXPECT_EQ(layout.lonColumn, c.lonColumn) << c.line;
            EXPECT_EQ(layout.columns, c.columns) << c.line;
        }
    }
}

TEST(ParseColumnRow, ReadsWktPoints)
{
    // These are the numbers the header "WKT,name" yields above: both coordinates in column 0, two
    // columns, separated by commas.
    const ColumnLayout wkt = {',', 0, 0, 2};
    // result 0 means a point was read, -1 a refused row and 1 an empty row. WKT writes longitude
    // first, so "POINT (1 2)" gives lat 2, lon 1. The Z, M and ZM tags allow three or four
    // numbers, and case and spacing do not matter. A row is refused for a missing tag, too few
    // numbers, a comma, text after the point, another geometry, or an out-of-range or NaN value.
    const struct {
        std::string row;
        int result;
        double lat, lon;
    } cases[] = {
        {"\"POINT (-121.9 36.8)\",S001", 0, 36.8, -121.9},
        {"POINT(-121.9 36.8),S001", 0, 36.8, -121.9},
        {"\"point z ( -121.9  36.8 12.5 )\",a", 0, 36.8, -121.9},
        {"\"POINT ZM (1 2 3 4)\",a", 0, 2.0, 1.0},
        {"\"POINT M (1 2 3)\",a", 0, 2.0, 1.0},
        {"\"POINT (1 2 3)\",a", -1, 0, 0},     // three numbers without Z or M
        {"\"POINT Z (1 2)\",a", -1, 0, 0},     // too few numbers
        {"\"POINT (1,2)\",a", -1, 0, 0},       // a comma inside
        {"\"POINT (1 2) x\",a", -1, 0, 0},     // text after the point
        {"\"LINESTRING (1 2, 3 4)\",a", -1, 0, 0},
        {"\"POINT (-181 2)\",a", -1, 0, 0},    // out of range
        {"\"POINT (1 91)\",a", -1, 0, 0},
        {"\"POINT (nan 2)\",a", -1, 0, 0},
        {",,", 1, 0, 0},                       // an empty row
    };
    for (const auto &c : cases) {
        // Both outputs start at -1, and they are compared only for rows that parse.
        double lat = -1, lon = -1;
        EXPECT_EQ(parseColumnRow(c.row.data(), c.row.size(), wkt, &lat, &lon), c.result) << c.row;
        if (c.result == 0) {
            EXPECT_EQ(lat, c.lat) << c.row;
            EXPECT_EQ(lon, c.lon) << c.row;
        }
    }
}

TEST(Utf16ToUtf8, ConvertsBothByteOrdersAndSurrogates)
{
    // result 1 means the text was UTF-16 and is now UTF-8 without its byte order mark, and 0 means
    // it was left unchanged. FF FE marks little-endian and FE FF big-endian. The pair D83D DE00
    // becomes one four-byte character, a lone low surrogate becomes EF BF BD, and an odd last byte
    // is dropped. UTF-8 with its own mark is left alone.
    const struct {
        std::string in;
        int result;
        std::string out;
    } cases[] = {
        {std::string("\xFF\xFE" "3\0" "6\0" "\r\0\n\0", 10), 1, "36\r\n"},
        {std::string("\xFE\xFF\0" "3\0" "6", 6), 1, "36"},
        {std::string("\xFF\xFE\xE9\x00\x13\x20", 6), 1, "\xC3\xA9\xE2\x80\x93"},          // é, en dash
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), 1, "\xF0\x9F\x98\x80"},              // U+1F600, a pair
        {std::string("\xFF\xFE\x00\xDE" "A\0", 6), 1, "\xEF\xBF\xBD" "A"},               // a lone low surrogate
        {std::string("\xFF\xFE" "A\0" "\x3D", 5), 1, "A"},                               // an odd last byte
        {"36.8 -121.9", 0, "36.8 -121.9"},
        {"\xEF\xBB\xBF" "36", 0, "\xEF\xBB\xBF" "36"},
    };
    for (const auto &c : cases) {
        std::string text = c.in;
        EXPECT_EQ(utf16ToUtf8(&text), c.result) << visible(c.in);
        EXPECT_EQ(text, c.out) << visible(c.in);
    }
}

// ---------------------------------------------------------------------
// End to end
// ---------------------------------------------------------------------

// The fixtures under tests/data, each with several routes, tracks and
// points:
//   plotter_export.gpx  by hand, as a chart plotter's "export all" writes
//                       it: waypoints Ramp and Buoy 3, routes Transit and
//                       Survey A, one track of two segments.
//   google_earth.kml    by hand, as Google Earth saves a document:
//                       folders, styles, a MultiGeometry, a gx:Track,
//                       station Points and a Polygon.
//   gpsbabel_multi.*    gpsbabel 1.8.0 from plotter_export.gpx:
//                       "-o gpx,gpxver=1.1", "-o kml", "-o geojson".
//   ogr2ogr_*           ogr2ogr (GDAL 3.6.2) from plotter_export.gpx:
//                       "-f KML ... waypoints routes tracks", "-f GeoJSON
//                       ... routes -select name", and "-f CSV ...
//                       route_points -where route_fid=1 -select name -lco
//                       GEOMETRY=AS_XY" (also AS_YX, AS_WKT).
//   survey.kmz          zip 3.0 of doc.kml (the survey line) and
//                       files/old_plan.kml; photos.kmz of a text file only.
//   gpx11_minimal.xsd   a minimal copy of the public GPX 1.1 schema.
std::string dataFile(const std::string &name)
{
    // Fixtures are read from the source tree through LUROV_SOURCE_DIR, so the test does not depend
    // on the build directory holding copies.
    return readFile(std::string(LUROV_SOURCE_DIR) + "/tests/data/" + name);
}

// The survey route of the fixtures, as plain text: the route of the
// golden files typical_yoyo.*.
const std::string SURVEY_TEXT = "36.8 -121.9\n36.8 -121.7989\n36.818 -121.7989\n";

// Encodes ASCII text as UTF-16 with a byte order mark: each byte is paired with a zero byte, which
// comes after it for little-endian and before it for big-endian. "36" little-endian, for example,
// gives FF FE 33 00 36 00.
std::string utf16(const std::string &ascii, bool little)
{
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) {
        out += little ? c : '\0';
        out += little ? '\0' : c;
    }
    return out;
}

// A GPX declared windows-1252, with non-ASCII bytes in the route name and in the first point's
// name. Its three positions are those of SURVEY_TEXT, so it plans the survey route.
std::string windows1252Gpx()
{
    return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
           "<gpx version=\"1.1\" creator=\"plotter\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "<rte><name>Survey \x96 caf\xE9</name>\n"
           "<rtept lat=\"36.8\" lon=\"-121.9\"><name>D\xE9part</name></rtept>\n"
           "<rtept lat=\"36.8\" lon=\"-121.7989\"/>\n<rtept lat=\"36.818\" lon=\"-121.7989\"/>\n</rte>\n</gpx>\n";
}

// fileName is the name the input gets in the run directory, since detection and messages may use
// it. bytes is its content, and args are passed before the file name.
struct TwinCase {
    const char *name;
    std::string fileName;
    std::string bytes;
    std::vector<std::string> args;
};

std::vector<TwinCase> twinCases()
{
    // The route numbers pick, in each file with several lines, the survey route. "--route=2" and
    // the shortened "--rou" are also accepted. The CSV fixtures get new file names, and the text
    // case checks that "--route 1" is allowed on a file that holds one route.
    return {
        {"chart plotter GPX, route 2", "plotter_export.gpx", dataFile("plotter_export.gpx"), {"--route", "2"}},
        {"gpsbabel GPX, route 2", "gpsbabel_multi.gpx", dataFile("gpsbabel_multi.gpx"), {"--route=2"}},
        {"gpsbabel KML, line 4", "gpsbabel_multi.kml", dataFile("gpsbabel_multi.kml"), {"--route", "4"}},
        {"Google Earth KML, line 2", "google_earth.kml", dataFile("google_earth.kml"), {"--route", "2"}},
        {"ogr2ogr KML, line 2", "ogr2ogr_multi.kml", dataFile("ogr2ogr_multi.kml"), {"--rou", "2"}},
        {"ogr2ogr GeoJSON, line 2", "ogr2ogr_routes.geojson", dataFile("ogr2ogr_routes.geojson"), {"--route", "2"}},
        {"ogr2ogr CSV AS_XY", "survey_xy.csv", dataFile("ogr2ogr_survey_XY.csv"), {}},
        {"ogr2ogr CSV AS_YX", "survey_yx.csv", dataFile("ogr2ogr_survey_YX.csv"), {}},
        {"ogr2ogr CSV AS_WKT", "survey_wkt.csv", dataFile("ogr2ogr_survey_WKT.csv"), {}},
        {"KMZ", "survey.kmz", dataFile("survey.kmz"), {}},
        {"UTF-16 LE text with a tab-separated header", "unicode.txt",
         utf16("Name\tLatitude\tLongitude\r\nS1\t36.8\t-121.9\r\nS2\t36.8\t-121.7989\r\nS3\t36.818\t-121.7989\r\n", true),
         {}},
        {"UTF-16 BE plain lines", "unicode_be.txt", utf16(SURVEY_TEXT, false), {}},
        {"GPX in windows-1252", "cp1252.gpx", windows1252Gpx(), {}},
        {"text, --route 1", "route.txt", SURVEY_TEXT, {"--route", "1"}},
    };
}

// A value-parameterised suite: each TwinCase becomes its own test.
class PlainTwin : public testing::TestWithParam<TwinCase> {};

// Each form plans the same route as the plain text: the four files are
// those of the survey route.
TEST_P(PlainTwin, PlansTheSameRouteAsThePlainText)
{
    // The input file goes in as bytes under its file name and is named last on the command line,
    // after the case's options.
    const TwinCase &c = GetParam();
    LurovRun run;
    run.args = c.args;
    run.args.push_back(c.fileName);
    run.inputFiles[c.fileName] = c.bytes;
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    // Every form must give byte for byte the golden files of the plain-text survey route.
    expectGoldenFiles(r, "typical_yoyo");
    // A plain run must not print the Read line, which appears only with --check or --verbose, as
    // SeveralRoutes shows.
    EXPECT_EQ(r.out.find("Read "), std::string::npos) << "a Read line without --check or --verbose";
    if (!HasFailure())
        removeRunDir(r);
}

// Test names are built from each case's description.
INSTANTIATE_TEST_SUITE_P(Forms, PlainTwin, testing::ValuesIn(twinCases()),
                         [](const testing::TestParamInfo<TwinCase> &info) {
                             // Every character that is not a letter or digit becomes '_', because
                             // googletest allows only letters, digits and underscores in parameter
                             // names.
                             std::string n;
                             for (const char *p = info.param.name; *p != '\0'; p++)
                                 n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// The lines a dry run prints about the file itself: its warnings and the
// Read line.
std::vector<std::string> fileLines(const std::string &out, const std::string &fileName)
{
    // Keeps, in output order, the warnings about this file and every line that starts with "Read
    // ".
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        // A last line without a newline is still taken, up to the end of the output.
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        // rfind with position 0 only checks for a match at the start, so this is a prefix test.
        if (line.rfind("*** WARNING: " + fileName, 0) == 0 || line.rfind("Read ", 0) == 0)
            lines.push_back(line);
        // The next line starts after the newline. Past the last line this moves beyond out.size(),
        // which ends the loop.
        at = end + 1;
    }
    return lines;
}

// A GPX file of n unnamed routes of two points each.
std::string manyRoutesGpx(int n)
{
    // Every route is the same two points, unnamed, so the list shows a number and a point count
    // with no quoted name.
    std::string gpx = GPX_HEAD;
    for (int i = 0; i < n; i++)
        gpx += "<rte><rtept lat=\"36.8\" lon=\"-121.9\"/><rtept lat=\"36.8\" lon=\"-121.85\"/></rte>\n";
    return gpx + "</gpx>\n";
}

// The routes list of twelve routes: the first ten, then how many more.
std::string tenRoutesListed(void)
{
    // Follows the rule seen in ChooseRoute: ten routes listed, then "and 2 more" for 12 - 10.
    std::string w = "*** WARNING: many.gpx holds 12 routes:";
    for (int i = 1; i <= 10; i++)
        w += (i == 1 ? " " : ", ") + std::to_string(i) + " (2 points)";
    return w + " and 2 more; route 1 is planned: choose another with --route N";
}

// Files with several routes, tracks and points: what is planned, and a
// warning for everything left out, worked out from the fixtures.
TEST(SeveralRoutes, PlannedAsTheRulesSayWithEveryLeftoverNamed)
{
    // Without --route, a file with several routes, lines or tracks gets a warning listing them.
    // With --route that warning goes, and only the leftovers are named. GPX speaks of routes and
    // tracks and KML of lines, and leftover waypoints are "off" the route, line or track that was
    // planned. The Ramp lies on route 1, so it is reported only with --route 2. Every row ends
    // with its Read line, which the plain run below relies on.
    const std::string W = "*** WARNING: ";
    const struct {
        const char *name;
        std::string fileName;
        std::string bytes;
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } rows[] = {
        {"chart plotter: the transit, the survey and the track listed, the ramp on the route",
         "plotter_export.gpx", dataFile("plotter_export.gpx"), {},
         {W + "plotter_export.gpx holds 2 routes: 1 \"Transit\" (3 points), 2 \"Survey A\" (3 points); route 1 is "
              "planned: choose another with --route N",
          W + "plotter_export.gpx also holds 1 track, not planned: 1 \"Track 2026-05-01\" (3 points)",
          W + "plotter_export.gpx also holds 1 waypoint off the route, not planned: \"Buoy 3\" at 36.812500 "
              "-121.830000",
          "Read 3 waypoints from plotter_export.gpx (GPX route 1 of 2, \"Transit\")"}},
        {"chart plotter, --route 2: the ramp is off the survey", "plotter_export.gpx",
         dataFile("plotter_export.gpx"), {"--route", "2"},
         {W + "plotter_export.gpx also holds 1 track, not planned: 1 \"Track 2026-05-01\" (3 points)",
          W + "plotter_export.gpx also holds 2 waypoints off the route, not planned: \"Ramp\" at 36.803000 "
              "-121.788000, \"Buoy 3\" at 36.812500 -121.830000",
          "Read 3 waypoints from plotter_export.gpx (GPX route 2 of 2, \"Survey A\")"}},
        {"Google Earth: LineStrings, MultiGeometry and gx:Track are lines; station 1 lies on the transit",
         "google_earth.kml", dataFile("google_earth.kml"), {},
         {W + "google_earth.kml holds 5 lines: 1 \"Transit\" (3 points), 2 \"Survey A\" (3 points), 3 \"Survey A\" "
              "(2 points), 4 \"Cable (avoid)\" (2 points), 5 \"Tow 1\" (2 points); line 1 is planned: choose "
              "another with --route N",
          W + "google_earth.kml also holds 1 waypoint off the line, not planned: \"Station 2\" at 36.805000 "
              "-121.850000",
          W + "google_earth.kml also holds 1 area (polygon), not planned",
          "Read 3 waypoints from google_earth.kml (KML line 1 of 5, \"Transit\")"}},
        {"gpsbabel KML: its track, route and point placemarks", "gpsbabel_multi.kml", dataFile("gpsbabel_multi.kml"),
         {"--route", "4"},
         {W + "gpsbabel_multi.kml also holds 7 waypoints off the line, not planned: \"Ramp\" at 36.803000 -121.788000, "
              "\"Buoy 3\" at 36.812500 -121.830000, \"Track 2026-05-01-0\" at 36.803000 -121.788000, "
              "\"Track 2026-05-01-1\" at 36.806000 -121.820000, \"Track 2026-05-01-2\" at 36.809000 -121.840000, "
              "\"Ramp\" at 36.803000 -121.788000, \"T001\" at 36.810000 -121.850000",
          "Read 3 waypoints from gpsbabel_multi.kml (KML line 4 of 4, \"Path\")"}},
        {"gpsbabel GeoJSON: the track is the one line", "gpsbabel_multi.geojson", dataFile("gpsbabel_multi.geojson"),
         {},
         {W + "gpsbabel_multi.geojson also holds 1 waypoint off the line, not planned: \"Buoy 3\" at 36.812500 "
              "-121.830000",
          "Read 3 waypoints from gpsbabel_multi.geojson (GeoJSON line 1 of 1, \"Track 2026-05-01\")"}},
        {"ogr2ogr KML: routes and the track's two segments", "ogr2ogr_multi.kml", dataFile("ogr2ogr_multi.kml"), {},
         {W + "ogr2ogr_multi.kml holds 4 lines: 1 \"Transit\" (3 points), 2 \"Survey A\" (3 points), 3 \"Track "
              "2026-05-01\" (2 points), 4 \"Track 2026-05-01\" (1 point); line 1 is planned: choose another with "
              "--route N",
          W + "ogr2ogr_multi.kml also holds 1 waypoint off the line, not planned: \"Buoy 3\" at 36.812500 -121.830000",
          "Read 3 waypoints from ogr2ogr_multi.kml (KML line 1 of 4, \"Transit\")"}},
        {"ogr2ogr GeoJSON of two routes", "ogr2ogr_routes.geojson", dataFile("ogr2ogr_routes.geojson"), {},
         {W + "ogr2ogr_routes.geojson holds 2 lines: 1 \"Transit\" (3 points), 2 \"Survey A\" (3 points); line 1 is "
              "planned: choose another with --route N",
          "Read 3 waypoints from ogr2ogr_routes.geojson (GeoJSON line 1 of 2, \"Transit\")"}},
        {"KMZ: the other KML named", "survey.kmz", dataFile("survey.kmz"), {},
         {W + "survey.kmz: only doc.kml of the archive is read; not read: files/old_plan.kml",
          "Read 3 waypoints from survey.kmz (KMZ line 1 of 1, \"Survey A\")"}},
        {"a track and the boat ramp: the track is planned", "day.gpx",
         GPX_HEAD + "<wpt lat=\"36.803\" lon=\"-121.788\"><name>Ramp</name></wpt>\n"
                    "<trk><name>A</name><trkseg><trkpt lat=\"36.8\" lon=\"-121.9\"/><trkpt lat=\"36.8\" "
                    "lon=\"-121.85\"/></trkseg></trk>\n"
                    "<trk><name>B</name><trkseg><trkpt lat=\"36.81\" lon=\"-121.9\"/></trkseg></trk>\n</gpx>\n",
         {},
         {W + "day.gpx holds 2 tracks: 1 \"A\" (2 points), 2 \"B\" (1 point); track 1 is planned: choose another "
              "with --route N",
          W + "day.gpx also holds 1 waypoint off the track, not planned: \"Ramp\" at 36.803000 -121.788000",
          "Read 2 waypoints from day.gpx (GPX track 1 of 2, \"A\")"}},
        {"windows-1252 names in UTF-8", "cp1252.gpx", windows1252Gpx(), {},
         {"Read 3 waypoints from cp1252.gpx (GPX route 1 of 1, \"Survey \xE2\x80\x93 caf\xC3\xA9\")"}},
        {"UTF-16 text", "u.txt", utf16(SURVEY_TEXT, true), {}, {"Read 3 waypoints from u.txt (text, UTF-16)"}},
        {"GPX in UTF-16, read by the XML parser itself", "u16.gpx",
         utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<gpx version=\"1.1\" creator=\"x\"><rte><name>S</name>"
               "<rtept lat=\"36.8\" lon=\"-121.9\"/><rtept lat=\"36.8\" lon=\"-121.7989\"/></rte></gpx>\n",
               true),
         {},
         {"Read 2 waypoints from u16.gpx (GPX route 1 of 1, \"S\")"}},
        {"twelve routes: ten named, then how many more", "many.gpx", manyRoutesGpx(12), {},
         {tenRoutesListed(), "Read 2 waypoints from many.gpx (GPX route 1 of 12)"}},
        {"a single-route GPX says nothing but the Read line", "one.gpx",
         GPX_HEAD + "<rte><rtept lat=\"36.8\" lon=\"-121.9\"/><rtept lat=\"36.8\" lon=\"-121.85\"/></rte></gpx>\n", {},
         {"Read 2 waypoints from one.gpx (GPX route 1 of 1)"}},
    };
    for (const auto &row : rows) {
        // Both --check and --verbose must print the same warnings and the same Read line.
        for (const char *mode : {"--check", "--verbose"}) {
            LurovRun run;
            run.args = row.args;
            run.args.push_back(mode);
            run.args.push_back(row.fileName);
            run.inputFiles[row.fileName] = row.bytes;
            const LurovResult r = runLurov(run);
            EXPECT_EQ(r.status, 0) << row.name << "\n" << r.out;
            EXPECT_EQ(fileLines(r.out, row.fileName), row.lines) << row.name << " " << mode;
            if (!HasFailure())
                removeRunDir(r);
        }
        // Without --check or --verbose the warnings stay, the Read line goes.
        LurovRun run;
        run.args = row.args;
        run.args.push_back(row.fileName);
        run.inputFiles[row.fileName] = row.bytes;
        const LurovResult r = runLurov(run);
        std::vector<std::string> warnings = row.lines;
        // Drops the last expected line, which in every row is the Read line.
        warnings.pop_back();
        EXPECT_EQ(fileLines(r.out, row.fileName), warnings) << row.name;
        if (!HasFailure())
            removeRunDir(r);
    }
}

// A run that cannot plan what was asked stops with one line, status 1
// and nothing written.
TEST(SeveralRoutes, RefusedWithOneLineAndNothingWritten)
{
    // Only the NO ROUTE IN WAYPOINT FILE refusals end with this list of readable forms. The others
    // end with " ***".
    const std::string TAIL = "; lurov reads waypoints from plain text or CSV, GPX, KML, KMZ and GeoJSON files ***\n";
    // Route 0, a negative route or text is an invalid parameter. A number beyond the file is NO
    // SUCH ROUTE, and a text file holds one route. The shapefile is its four header bytes and 96
    // zero bytes, 100 bytes in all. The broken zip starts like a zip but is not one, and its
    // reason carries the text of the zip reader.
    const struct {
        const char *name;
        std::string fileName;
        std::string bytes;
        std::vector<std::string> args;
        std::string out;
    } rows[] = {
        {"--route beyond the routes", "plotter_export.gpx", dataFile("plotter_export.gpx"), {"--route", "3"},
         "\n*** NO SUCH ROUTE: plotter_export.gpx holds 2 routes: --route takes 1 to 2, not 3 ***\n"},
        {"--route beyond the lines", "google_earth.kml", dataFile("google_earth.kml"), {"--route", "6"},
         "\n*** NO SUCH ROUTE: google_earth.kml holds 5 lines: --route takes 1 to 5, not 6 ***\n"},
        {"a text file holds one route", "r.txt", SURVEY_TEXT, {"--route", "2"},
         "\n*** NO SUCH ROUTE: r.txt holds 1 route: --route takes 1, not 2 ***\n"},
        {"--route 0", "r.txt", SURVEY_TEXT, {"--route", "0"},
         "\n*** INVALID PARAMETER route 0: it must be a whole number from 1 ***\n"},
        {"--route of text", "r.txt", SURVEY_TEXT, {"--route=two"},
         "\n*** INVALID PARAMETER route two: it must be a whole number from 1 ***\n"},
        {"--route negative", "r.txt", SURVEY_TEXT, {"--route", "-1"},
         "\n*** INVALID PARAMETER route -1: it must be a whole number from 1 ***\n"},
        {"a shapefile", "site.shp", std::string("\x00\x00\x27\x0A", 4) + std::string(96, '\0'), {},
         "\n*** NO ROUTE IN WAYPOINT FILE site.shp: it is an ESRI shapefile" + TAIL},
        {"an NMEA log", "gps.log", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", {},
         "\n*** NO ROUTE IN WAYPOINT FILE gps.log: it holds NMEA 0183 sentences" + TAIL},
        {"a KMZ without KML", "photos.kmz", dataFile("photos.kmz"), {},
         "\n*** NO ROUTE IN WAYPOINT FILE photos.kmz: it is a zip archive with no .kml document in it" + TAIL},
        {"GeoJSON of areas only", "areas.geojson",
         "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[[0, 0], [1, 0], [1, 1], "
         "[0, 0]]]}}",
         {}, "\n*** NO ROUTE IN WAYPOINT FILE areas.geojson: it holds only areas (1 polygon), no route or waypoints" + TAIL},
        {"GeoJSON without features", "empty.geojson", "{\"type\": \"FeatureCollection\", \"features\": []}\n", {},
         "\n*** NO ROUTE IN WAYPOINT FILE empty.geojson: it is a GeoJSON document with no LineString or Point" + TAIL},
        {"KML of areas only", "box.kml",
         std::string(KML_HEAD) + "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,0"
                                 "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>\n",
         {}, "\n*** NO ROUTE IN WAYPOINT FILE box.kml: it holds only areas (1 polygon), no route or waypoints" + TAIL},
        {"a broken zip", "broken.kmz", std::string("PK\x03\x04", 4) + "not a zip archive", {},
         "\n*** BAD WAYPOINT FILE broken.kmz: the zip archive cannot be read: Not a zip archive ***\n"},
    };
    for (const auto &row : rows) {
        LurovRun run;
        run.args = row.args;
        run.args.push_back(row.fileName);
        run.inputFiles[row.fileName] = row.bytes;
        const LurovResult r = runLurov(run);
        // Each refusal exits with status 1, prints exactly the expected output and writes no
        // files.
        EXPECT_EQ(r.status, 1) << row.name;
        EXPECT_EQ(visible(r.out), visible(row.out)) << row.name;
        EXPECT_TRUE(r.files.empty()) << row.name;
        if (!HasFailure())
            removeRunDir(r);
    }
}

// lurov's own GPX and GeoJSON read back give the same waypoints, so the
// same four files, and warn of nothing left out.
TEST(RoundTrip, OwnGpxAndGeoJsonPlanTheSameRoute)
{
    // The second route crosses 180 degrees, so its GPX and GeoJSON longitudes must read back to
    // the same waypoints on both sides of 180.
    const struct {
        const char *name;
        std::string text;
    } routes[] = {
        {"the survey route, with two legs split", SURVEY_TEXT},
        {"across 180 degrees", "-16.5 179.9\n-16.5 -179.95\n-16.45 -179.95\n"},
    };
    for (const auto &route : routes) {
        LurovRun first;
        // The first run writes GPX and GeoJSON beside the four usual files.
        first.args = {"--gpx", "--geojson", "route.txt"};
        first.inputFiles["route.txt"] = route.text;
        const LurovResult a = runLurov(first);
        ASSERT_EQ(a.status, 0) << a.out;
        for (const char *ext : {"gpx", "geojson"}) {
            const std::string own = std::string("own.") + ext;
            LurovRun back;
            back.args = {own};
            // Each written file is read back under the name own.gpx or own.geojson. Output names
            // are compared on the 2014_5_37 stem in both runs.
            back.inputFiles[own] = a.files.at(std::string("2014_5_37.") + ext);
            const LurovResult b = runLurov(back);
            ASSERT_EQ(b.status, 0) << b.out;
            for (const char *out : {"cfg", "wpt", "pts", "csv"}) {
                const std::string f = std::string("2014_5_37.") + out;
                // The four files of the second run must equal those of the first byte for byte.
                EXPECT_EQ(b.files.at(f), a.files.at(f)) << route.name << ": " << own << " gives another " << f;
            }
            // Reading its own output prints no warning about the file.
            EXPECT_EQ(fileLines(b.out, own), std::vector<std::string>()) << route.name << " " << own;
            // A copy of the run, so the input file stays the same and only the arguments change to
            // --check.
            LurovRun check = back;
            check.args = {"--check", own};
            const LurovResult c = runLurov(check);
            const std::string form = std::string(ext) == "gpx" ? "GPX" : "GeoJSON";
            EXPECT_EQ(fileLines(c.out, own), std::vector<std::string>({"Read 3 waypoints from " + own + " (" + form
                                                                         + " written by lurov, its waypoints)"}))
                << route.name;
            // The back-read runs are removed inside the loop, and the first run only after both
            // forms are checked.
            if (!HasFailure()) {
                removeRunDir(b);
                removeRunDir(c);
            }
        }
        if (!HasFailure())
            removeRunDir(a);
    }
}

// A route across 180 degrees whose waypoint prints as 180.0000: the GPX
// writes -180.0000 and validates against the GPX 1.1 schema (a local copy
// in tests/data), and xmllint reads the waypoint file's name, with a
// byte that is not UTF-8, as U+FFFD in the GPX and the map.
TEST(GpxOutput, ValidatesAcross180AndWithAnyFileName)
{
    // The schema is a copy in the source tree, so validation needs no network access.
    const std::string schema = std::string(LUROV_SOURCE_DIR) + "/tests/data/gpx11_minimal.xsd";
    // ASSERT makes a missing xmllint fail the test.
    ASSERT_TRUE(haveTool("xmllint")) << "xmllint (libxml2-utils) is missing";
    // 0xE9 followed by a space is not valid UTF-8, and '&' and '<' must be escaped in XML.
    const std::string name = "caf\xE9 & <x>.txt";
    LurovRun run;
    run.args = {"--gpx", "--svg", name};
    // 179.99997 prints as 180.0000 at four decimals. It is the second waypoint of the file, so its
    // number is 2.
    run.inputFiles[name] = "-16.5 179.99\n-16.5 179.99997\n-16.49 -179.99\n";
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string gpx = r.files.at("2014_5_37.gpx");
    // The GPX writes that waypoint at -180.0000, which keeps it within (-180, 180].
    EXPECT_NE(gpx.find("<wpt lat=\"-16.5000\" lon=\"-180.0000\"><name>2</name></wpt>"), std::string::npos) << gpx;
    // The quote before 180.0000 makes this search miss "-180.0000", so it finds only a longitude
    // written as positive 180.
    EXPECT_EQ(gpx.find("\"180.0000\""), std::string::npos) << gpx;
    // The bad byte becomes the three bytes EF BF BD, and '&', '<' and '>' become entities.
    EXPECT_NE(gpx.find("<rte><name>caf\xEF\xBF\xBD &amp; &lt;x&gt;.txt</name>"), std::string::npos) << gpx;
    const ToolResult valid =
        runTool("xmllint --noout --schema " + quoted(schema) + " " + quoted(r.dir + "/2014_5_37.gpx") + " 2>&1");
    EXPECT_EQ(valid.status, 0) << valid.out;
    // The SVG is only checked for being well-formed XML; no schema is applied.
    const ToolResult svg = runTool("xmllint --noout " + quoted(r.dir + "/2014_5_37.svg") + " 2>&1");
    EXPECT_EQ(svg.status, 0) << svg.out;
    // The map also shows the file name with the replaced byte and the escaped characters.
    EXPECT_NE(r.files.at("2014_5_37.svg").find("caf\xEF\xBF\xBD &amp; &lt;x&gt;.txt"), std::string::npos);
    if (!HasFailure())
        removeRunDir(r);
}

} // namespace
