// The one name messages give a node (nodeLabel), from its kind letter.
#include <gtest/gtest.h>

#include <string>

#include "plan/nodeKinds.hpp"

namespace {

struct LabelCase {
    size_t index;
    int wptNumber;
    const char *expected;
};

TEST(NodeKinds, LabelNamesTheKindBeforeTheNumber)
{
    const std::string kinds = {KIND_LAUNCH, KIND_WAYPOINT, KIND_INSERTED};
    const LabelCase cases[] = {
        {0, 0, "launch waypoint 0"},
        {1, 7, "waypoint 7"},
        {2, 12, "inserted waypoint 12"},
        {3, 4, "waypoint 4"}, // beyond the kinds: a waypoint of the file
    };
    for (const LabelCase &c : cases)
        EXPECT_EQ(nodeLabel(kinds, c.index, c.wptNumber), c.expected) << "node " << c.index;
}

} // namespace
