// waypointFile.hpp - the waypoint file read whole into a value: its
// positions, an --area document's rings, what it was read as, the
// warnings to print and the stop to make.
//
// The driver holds the file in memory and hands its bytes here once;
// readWaypointFile tells the form by the content (a GPX, KML, KMZ or
// GeoJSON document, or text), reads it and returns what the driver
// prints, warns about, stops with or plans.  Nothing here prints, warns,
// stops the run or touches the waypoint list: the driver prints the
// warnings in order, then stops on the error if there is one, then
// prints the "Read" line and fills the list.
#ifndef WAYPOINTFILE_HPP
#define WAYPOINTFILE_HPP

#include <cstddef>
#include <string>
#include <vector>

#include "read/routeImport.hpp"

// What the reading needs of the run's options.
struct WaypointReadOptions {
    int routeNumber = 0;  // --route: the route to take from 1, 0 for the default
    bool area = false;    // --area: a document's first polygon is the survey area
};

// The stop a file makes: the driver prints message (which carries its
// own line feeds), records it under code, prints detail (not recorded)
// and ends the run with status 1.
struct WaypointReadError {
    std::string code;     // e.g. "BAD_WAYPOINT_FILE"; empty when the file was read
    std::string message;  // "\n*** BAD WAYPOINT FILE f.gpx: ... ***\n"
    std::string detail;   // lines printed after it, e.g. the quoted bad line and the hint
    std::string reason;   // what is wrong, one line without the file name ("line 3 is not a waypoint")
};

// A warning to print: the driver passes code to warnFacts and prints
// text and a line feed after "*** WARNING: ".
struct WarnLine {
    const char *code;  // the warning's code, e.g. "SEVERAL_ROUTES"
    std::string text;
};

// What a waypoint file yields.
struct WaypointRead {
    bool read = false;                // a form was read (false: the file holds no byte but a byte order mark)
    std::vector<RoutePoint> points;   // the waypoints in order; of an area polygon, its outer ring
    std::vector<std::vector<RoutePoint>> rings; // --area polygon: outer ring first, then the holes; else empty
    std::vector<RoutePolygon> polygons; // with options.area, a document's every polygon with its name (a GPX
                                        // without polygons: each route, then each track, as an outer ring)
    bool text = false;                // read as the text form
    std::string source;               // what the points were read as, for the "Read" line, e.g. "text"
    std::vector<WarnLine> warnings;   // the warnings to print, in order, before the error if any
    WaypointReadError error;          // the stop, when error.code is not empty
    bool outOfMemory = false;         // the heap gave out: the driver stops as on any exhausted heap
};

// Reads the waypoint file whose whole content is bytes.  name is the file
// name as messages show it (shownName).  A UTF-8 byte order mark is
// skipped, UTF-16 text is read as UTF-8 (an XML document in UTF-16 goes
// to expat as it is); a lone surrogate in it is an error, an odd last
// byte a warning.  Anything that is not a waypoint is an error naming the
// file, the line and what is wrong; a --route beyond the file's routes is
// a "NO_SUCH_ROUTE" error.  With options.area and a document that holds
// polygons, the first polygon is taken (a warning names the others).
WaypointRead readWaypointFile(const std::string &bytes, const char *name, const WaypointReadOptions &options);

#endif
