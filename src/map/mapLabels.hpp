// mapLabels.hpp - where the route map's labels go.
//
// This module owns label placement for the route map (routeMap, its only
// user): an obstacle grid over the picture, kept in one LabelGrid record
// per map, and the search for a free place for one label beside the
// point it names.  It draws nothing.
//
// The grid holds, in cells of MAP_GRID_CELL px, what a label may not
// touch (boxes: dots, marks, symbols, labels already placed; segments:
// the route, the launch arrow, leader lines) and the points that labels
// name (every node of the route).  A test looks only at the cells under
// a box, and the test of a candidate place against the points around it
// looks first at the cells next to the box and stops at the first point
// that rules the place out, so a label costs about as much as the points
// in a few cells: where points crowd, the caller tries a bounded number
// of labels (routeMap numbers every k-th waypoint past MAP_NUMBERS_MOST),
// and the whole placement stays linear in the route's length.
//
// A label's text box is estimated as MAP_LABEL_CHAR_WIDTH px per
// character wide and MAP_LABEL_HEIGHT px high, from MAP_LABEL_ASCENT px
// above the baseline to the rest below; a placed box keeps MAP_LABEL_PAD
// px clear of every obstacle (2 MAP_LABEL_PAD of another label) and lies
// inside the grid's frame.  A label beside a point is nearer that point
// than any other point of the grid, so that it cannot be read as another
// point's (points whose marks overlap or touch its mark excepted: they
// read as one mark, and the label names them all; only one number goes
// to such a cluster): its center
// by MAP_LABEL_NEARER px at least (more for a label that may be left
// out), and its box too; one that had to go further than MAP_LEADER_FROM px from its
// mark gets a leader line to it, which crosses nothing either.
//
// All coordinates are px on the page: x to the right, y downwards.
#ifndef MAPLABELS_HPP
#define MAPLABELS_HPP

#include <vector>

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
constexpr double MAP_LABEL_NEARER = 3.0;       // px: a label's own point is nearer than any other by this
constexpr double MAP_LEADER_FROM = 12.0;       // px from its mark's edge to its box: further away,
                                               // a label gets a leader
constexpr double MAP_GRID_CELL = 8.0;          // side of a grid cell, px: smaller than a label box is
                                               // high, so that one holds whole cells
constexpr double MAP_LINE_HALF_WIDTH = 1.0;    // half the widest line an obstacle segment is drawn
                                               // with (route 2 px, launch arrow 2 px), px

// A box on the page, px: x0 <= x1 left to right, y0 <= y1 top to bottom.
// A segment is kept in one too: (x0, y0) to (x1, y1), in no order.
struct MapBox {
    double x0, y0, x1, y1;
};

// The obstacle grid of one map.  Cell (col, row) covers x from
// col * MAP_GRID_CELL and y from row * MAP_GRID_CELL; cells are numbered
// row * cols + col.
struct LabelGrid {
    int cols = 0, rows = 0;                          // cells across and down the picture
    MapBox frame = {0.0, 0.0, 0.0, 0.0};             // where labels may lie
    std::vector<MapBox> boxes;                       // dots, marks, symbols, labels
    std::vector<MapBox> segs;                        // route, arrow, leaders
    std::vector<double> pointX, pointY, pointR;      // the points labels name and their marks' radii
    std::vector<char> pointNamed;                    // 1 once a label names the point
    double pointRMost = 0.0;                         // the largest of pointR
    std::vector<std::vector<int>> cellBoxes;         // per cell: indices into boxes
    std::vector<std::vector<int>> cellSegs;          // per cell: indices into segs
    std::vector<std::vector<int>> cellPoints;        // per cell: indices into pointX, pointY
};

// One label beside a point: what it names and, once placed, where it went.
struct MapLabel {
    int point;             // the point it names: its index in the grid
    double x, y;           // the point, px
    double mark;           // radius of the point's mark (dot, ring), px
    int chars;             // characters of its text
    int rings;             // how many of the distances around the mark it may try (1 to 5)
    double nearer;         // px its center must be nearer its point than any other: at least
                           // MAP_LABEL_NEARER
    int onePerCluster;     // 1: left out when a point whose mark overlaps or touches its
                           // point's is named already (numbers); 0: not (the launch label)
    int tried;             // 1 once placeLabel looked for room
    int placed;            // 1 when it found room
    double textX, textY;   // its text's start and baseline, px
    int leader;            // 1 when a leader line joins it to its mark
    double leaderX0, leaderY0, leaderX1, leaderY1; // the leader, from the mark to the label, px
};

// Distances the placement tries between a mark's edge and its label's
// box, px, nearest first: MAP_LABEL_RINGS of them.
constexpr int MAP_LABEL_RINGS = 5;

// An empty grid over a picture of width by height px; labels must lie
// inside frame.
void labelGridBegin(LabelGrid *g, double width, double height, const MapBox &frame);

// Releases the grid's memory.
void labelGridEnd(LabelGrid *g);

// Adds box b as an obstacle.
void labelGridAddBox(LabelGrid *g, const MapBox &b);

// Adds the segment (x0, y0)-(x1, y1) as an obstacle (MAP_LINE_HALF_WIDTH
// wide).
void labelGridAddSegment(LabelGrid *g, double x0, double y0, double x1, double y1);

// Adds (x, y), with a mark of radius r, as a point that labels name: no
// label may lie nearer it than the point it names.  Returns its index.
int labelGridAddPoint(LabelGrid *g, double x, double y, double r);

// 1 when box b lies inside the frame and, with MAP_LABEL_PAD around it,
// meets no obstacle; else 0.
int labelGridBoxIsFree(const LabelGrid *g, const MapBox &b);

// Takes box b for a label that names no point (a graticule label): when
// it is free and further than clear px from every point, adds it and
// returns 1; else returns 0.
int labelGridTake(LabelGrid *g, const MapBox &b, double clear);

// Places one label: around its mark at each of its distances, nearest
// first, the free place of the eight around the mark (right, left, above,
// below and the corners) whose center lies furthest from every other
// point (the first of them on a tie).  Sets label->placed and, when 1, the text's
// place and leader, and adds the label's box (and leader) to the grid.
void placeLabel(LabelGrid *g, MapLabel *label);

// A label not yet tried, of chars characters, for the grid's point of
// index point, that may try the first rings distances and must be nearer
// its point than any other by nearer px; onePerCluster as in MapLabel.
MapLabel mapLabel(const LabelGrid *g, int point, int chars, int rings, double nearer, int onePerCluster);

// Places the labels not yet tried, in turn: the first and the last, then
// every 2^k-th for the largest k first, down to every one, so that labels
// left out leave even gaps along the route.
void placeLabelsSpread(LabelGrid *g, std::vector<MapLabel> *labels);

// The box of a label of chars characters whose box's left edge is x0 and
// top edge y0, px.
MapBox labelBox(double x0, double y0, int chars);

// Characters (not bytes) of UTF-8 text.
int textChars(const char *text);

#endif
