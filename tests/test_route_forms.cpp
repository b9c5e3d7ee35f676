// Tests of what a GPX, KML, KMZ or GeoJSON document yields (routes,
// tracks, marks and areas), of the route taken from it and the warnings
// about the rest, and of the forms read besides: GIS spreadsheets, UTF-16
// text and windows-1252 GPX.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "routeImport.hpp"

namespace {

const char *const KML_HEAD = "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n";

struct Ring {
    std::vector<std::pair<double, double>> lonLat;
};

struct PolygonWant {
    std::string name;
    std::vector<Ring> rings; // outer, then holes
};

RouteDocument readDoc(const std::string &bytes, int kind, int wantStatus = 0)
{
    RouteDocument doc;
    long line = -1;
    std::string why;
    const int status = readRouteDocument(bytes.data(), bytes.size(), kind, &doc, &line, &why);
    EXPECT_EQ(status, wantStatus) << why;
    return doc;
}

void expectPolygons(const RouteDocument &doc, const std::vector<PolygonWant> &want, const std::string &row)
{
    ASSERT_EQ(doc.polygons.size(), want.size()) << row;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(doc.polygons[i].name, want[i].name) << row << " polygon " << i;
        ASSERT_EQ(doc.polygons[i].rings.size(), want[i].rings.size()) << row << " polygon " << i;
        for (size_t r = 0; r < want[i].rings.size(); r++) {
            const std::vector<RoutePoint> &got = doc.polygons[i].rings[r];
            ASSERT_EQ(got.size(), want[i].rings[r].lonLat.size()) << row << " polygon " << i << " ring " << r;
            for (size_t k = 0; k < got.size(); k++) {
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
    expectPolygons(k,
                   {{"Box", {{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {{{0.2, 0.2}, {0.3, 0.2}, {0.3, 0.3}, {0.2, 0.2}}}}},
                    {"Pair", {{{{5, 5}, {6, 5}, {6, 6}, {5, 5}}}, {{{5.5, 5.5}, {5.6, 5.5}, {5.5, 5.6}, {5.5, 5.5}}}}},
                    {"Pair", {{{{7, 7}, {8, 7}, {8, 8}, {7, 7}}}}}},
                   "KML");
    ASSERT_EQ(k.marks.size(), 1u);
    EXPECT_EQ(k.marks[0].name, "Stn");
    EXPECT_TRUE(k.routes.empty());

    const std::string json =
        "{\"type\": \"FeatureCollection\", \"features\": [\n"
        "{\"type\": \"Feature\", \"properties\": {\"name\": \"Box\"}, \"geometry\": {\"type\": \"Polygon\", "
        "\"coordinates\": [[[0, 0], [1, 0], [1, 1], [0, 0]], [[0.2, 0.2], [0.3, 0.2], [0.3, 0.3], [0.2, 0.2]]]}},\n"
        "{\"type\": \"Feature\", \"properties\": {\"name\": \"Pair\"}, \"geometry\": {\"type\": \"MultiPolygon\", "
        "\"coordinates\": [[[[5, 5], [6, 5], [6, 6], [5, 5]]], [[[7, 7, 0], [8, 7, 0], [8, 8, 0], [7, 7, 0]]]]}}\n"
        "]}\n";
    const RouteDocument g = readDoc(json, ROUTE_GEOJSON);
    expectPolygons(g,
                   {{"Box", {{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {{{0.2, 0.2}, {0.3, 0.2}, {0.3, 0.3}, {0.2, 0.2}}}}},
                    {"Pair", {{{{5, 5}, {6, 5}, {6, 6}, {5, 5}}}}},
                    {"Pair", {{{{7, 7}, {8, 7}, {8, 8}, {7, 7}}}}}},
                   "GeoJSON");

    // A file of areas only has no route to plan.
    const RouteDocument onlyAreas = readDoc(json, ROUTE_GEOJSON);
    RouteChoice choice;
    std::string why;
    EXPECT_EQ(chooseRoute(onlyAreas, "areas.geojson", 0, &choice, &why), 2);
    EXPECT_EQ(why, "it holds only areas (3 polygons), no route or waypoints");
}

} // namespace
