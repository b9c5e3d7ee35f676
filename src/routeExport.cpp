// routeExport.cpp - the route for GIS tools: GeoJSON (.geojson), written
// on request.
#include "routeExport.hpp"

#include <cmath>
#include <cstdio>

#include "outputFile.hpp"
#include "routeViews.hpp"
#include "wptList.hpp"

// The same description is handed to outBegin when the file starts and to outEnd when it is
// finished.
static const OutputFileKind GEOJSON_FILE = {"geojson", "geojson", "\n **** Wrote GeoJSON file : ", " ****\n"};

// Writes the route's line: a LineString, or a MultiLineString split at
// 180 degrees wherever a leg crosses it.
static void writeGeoJsonLine(void)
{
    // One part, plus one for every leg whose wrapped longitudes differ by more than 180 degrees;
    // the count only decides between LineString and MultiLineString and how deep the brackets go.
    int parts = 1;
    for (const node *n = headNodePtr; n->nextPtr != nullptr; n = n->nextPtr)
        if (fabs(wrapLon(n->nextPtr->Lon) - wrapLon(n->Lon)) > 180.0)
            parts++;
    outPrintf("{\"type\": \"Feature\", \"properties\": {\"name\": \"route\"}, \"geometry\": ");
    // A MultiLineString opens two brackets, the list of parts and its first part, and the closing
    // print after the loop matches this depth.
    outPrintf(parts == 1 ? "{\"type\": \"LineString\", \"coordinates\": [" :
                           "{\"type\": \"MultiLineString\", \"coordinates\": [[");
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        const double lon = wrapLon(n->Lon);
        outPrintf("%s[%.7f, %.7f]", n == headNodePtr ? "" : ", ", lon, n->Lat);
        const node *const s = n->nextPtr;
        if (s == nullptr || !(fabs(wrapLon(s->Lon) - lon) > 180.0))
            continue;
        // Crosses 180: end this part on it and start the next from it.
        const double edge = lon > 0.0 ? 180.0 : -180.0;
        // Moves the next longitude 360 degrees to edge's side so the leg is interpolated without
        // the wrap: from 179 to -179, edge is 180 and sLon 181, so the crossing lies halfway, at
        // the mean of the two latitudes.
        const double sLon = wrapLon(s->Lon) + 2.0 * edge;
        const double lat = n->Lat + (edge - lon) / (sLon - lon) * (s->Lat - n->Lat);
        // Ends the current part on the edge and opens the next on the opposite edge at the same
        // latitude; the next node is then printed into the new part.
        outPrintf(", [%.7f, %.7f]], [[%.7f, %.7f]", edge, lat, -edge, lat);
    }
    outPrintf(parts == 1 ? "]}},\n" : "]]}},\n");
}

int writeGeoJson(const char *kinds)
{
    outBegin(GEOJSON_FILE);
    outPrintf("{\"type\": \"FeatureCollection\", \"features\": [\n");
    writeGeoJsonLine();
    int i = 0;
    // i walks in step with the nodes, so kinds needs at least one letter per node.
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        outPrintf("{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [%.7f, %.7f]}, ",
                  wrapLon(n->Lon), n->Lat);
        // The comma goes after every Point but the last, because the line feature before them
        // already ends with its own comma.
        outPrintf("\"properties\": {\"number\": %d, \"kind\": \"%s\", \"legMeters\": %.1f, "
                  "\"bearing\": %.6f, \"legSecs\": %.1f}}%s\n",
                  n->wptNumber, kindName(kinds[i]), n->legMeters, n->heading, n->legSecs,
                  n->nextPtr != nullptr ? "," : "");
    }
    outPrintf("]}\n");
    return outEnd(GEOJSON_FILE, 1);
}
