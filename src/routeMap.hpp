// routeMap.hpp - the route map (stem + "svg"), written on request
// (--svg) after the four files.  Used by the driver.
//
// The map is a local plan view that can be held against a chart: a
// graticule of meridians and parallels at round spacings, labelled on the
// frame in degrees and minutes (longitudes in (-180, 180]), the route, the
// file's waypoints as numbered dots, the inserted ones as small marks, the
// launch waypoint as a ring with an arrow along the initial heading, a
// scale bar and a north arrow.
//
// Labels never overlap each other, a waypoint's dot or mark, the launch
// symbol or the route line.  A label's text box is estimated as
// MAP_LABEL_CHAR_WIDTH px per character wide and MAP_LABEL_HEIGHT px
// high, from MAP_LABEL_ASCENT px above the baseline to the rest below;
// the placement keeps MAP_LABEL_PAD px clear around that box.  A waypoint
// whose number finds no free place around its dot goes unnumbered, and
// the title says how many did.
#ifndef ROUTEMAP_HPP
#define ROUTEMAP_HPP

// Labels are 12 px sans-serif.  The average advance of a sans-serif
// character is about 0.6 em: 0.6 * 12 = 7.2 px.  (Digits of the common
// sans-serif faces run to 0.64 em, 0.5 px a character more: MAP_LABEL_PAD
// covers that for numbers of up to 4 digits; longer ones may reach a
// pixel into the clearance.)
constexpr double MAP_LABEL_FONT = 12.0;        // px
constexpr double MAP_LABEL_CHAR_WIDTH = 7.2;   // px: 0.6 * MAP_LABEL_FONT
constexpr double MAP_LABEL_HEIGHT = 12.0;      // px: one MAP_LABEL_FONT
constexpr double MAP_LABEL_ASCENT = 9.6;       // px above the baseline: 0.8 * MAP_LABEL_FONT
constexpr double MAP_LABEL_PAD = 2.0;          // px kept clear around every label box

// Writes the map of the finished route, titled with the waypoint file's
// name.  kinds holds one KIND_* letter per node in list order (see
// routeViews).  Returns 0 once the file is complete and in place; on
// failure prints its message and ends the run with status 1.
int writeSvgMap(const char *waypointFileName, const char *kinds);

#endif
