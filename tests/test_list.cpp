// Unit tests of the waypoint list: appending, inserting, initNode and the
// printing operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lurov.hpp"
#include "run_lurov.hpp"
#include "plan/wptList.hpp"

namespace {

// The tests expect each test to begin with an empty list, and they read and set the list's globals
// headNodePtr and tailNodePtr directly.
class ListTest : public RunStateTest {
protected:
    static std::vector<node *> forward()
    {
        std::vector<node *> v;
        // The cap of 1000 nodes stops a walk on links that form a cycle, so a broken insert fails
        // an assertion instead of hanging the test.
        for (node *p = headNodePtr; p != nullptr && v.size() < 1000; p = p->nextPtr)
            v.push_back(p);
        return v;
    }

    static std::vector<node *> backward()
    {
        std::vector<node *> v;
        // Walks from tailNodePtr along prevPtr, with the same 1000-node cap, so a tail global that
        // is out of date shows up as a walk of the wrong length.
        for (node *p = tailNodePtr; p != nullptr && v.size() < 1000; p = p->prevPtr)
            v.push_back(p);
        return v;
    }

    // Both walks visit the same nodes in opposite order, the ends are
    // the list ends and every pair of neighbours is linked both ways.
    static void expectConsistent()
    {
        std::vector<node *> f = forward(), b = backward();
        ASSERT_EQ(f.size(), b.size());
        // With three nodes, f[0] must equal b[2], f[1] b[1] and f[2] b[0].
        for (size_t i = 0; i < f.size(); ++i)
            EXPECT_EQ(f[i], b[f.size() - 1 - i]) << i;
        // forward starts at headNodePtr, so only the tail global needs checking against the walk's
        // last node.
        if (!f.empty()) {
            EXPECT_EQ(f.front()->prevPtr, nullptr);
            EXPECT_EQ(f.back()->nextPtr, nullptr);
            EXPECT_EQ(f.back(), tailNodePtr);
        }
    }
};

TEST_F(ListTest, AppendToEmptyList)
{
    // The first node appended becomes both head and tail, with null links and every leg field
    // zero.
    insertLatLonEnd(36.8215, -121.7986);
    ASSERT_NE(headNodePtr, nullptr);
    EXPECT_EQ(headNodePtr, tailNodePtr);
    node *n = headNodePtr;
    EXPECT_EQ(n->prevPtr, nullptr);
    EXPECT_EQ(n->nextPtr, nullptr);
    EXPECT_EQ(n->Lat, 36.8215);
    EXPECT_EQ(n->Lon, -121.7986);
    EXPECT_EQ(n->legMeters, 0.0);
    EXPECT_EQ(n->heading, 0.0);
    EXPECT_EQ(n->legSecs, 0.0);
    EXPECT_EQ(n->wptNumber, 0);
}

TEST_F(ListTest, AppendKeepsTravelOrderBothWays)
{
    const double lats[] = {36.1, 36.2, 36.3};
    for (double lat : lats)
        insertLatLonEnd(lat, -121.0);
    std::vector<node *> f = forward(), b = backward();
    ASSERT_EQ(f.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // Appends carry only the position; leg length and number stay zero until something else sets
    // them.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f[i]->Lat, lats[i]);
        EXPECT_EQ(b[i]->Lat, lats[2 - i]);
        EXPECT_EQ(f[i]->legMeters, 0.0);
        EXPECT_EQ(f[i]->wptNumber, 0);
    }
    EXPECT_EQ(tailNodePtr, f[2]);
    expectConsistent();
}

TEST_F(ListTest, InsertNodeBetweenTwoNodes)
{
    insertLatLonEnd(36.1, -121.1);
    insertLatLonEnd(36.2, -121.2);
    node *p1 = headNodePtr, *p2 = tailNodePtr;
    // Nonzero leg values on p1 show which of them insertNode copies to the new node (only heading)
    // and that p1 itself is left as it was.
    p1->legMeters = 3600.0;
    p1->heading = 71.6;
    p1->legSecs = 12.0;
    p1->wptNumber = 7;

    // Links a new node after p1 with legMeters 1800 and p1's heading 71.6; its position, legSecs
    // and wptNumber start at zero.
    insertNode(p1, 1800.0);

    EXPECT_EQ(headNodePtr, p1);
    EXPECT_EQ(tailNodePtr, p2);
    std::vector<node *> f = forward();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], p1);
    EXPECT_EQ(f[2], p2);
    node *n = f[1];
    EXPECT_EQ(n->prevPtr, p1);
    EXPECT_EQ(n->nextPtr, p2);
    EXPECT_EQ(p2->prevPtr, n);
    EXPECT_EQ(n->Lat, 0.0);
    EXPECT_EQ(n->Lon, 0.0);
    EXPECT_EQ(n->legMeters, 1800.0);
    EXPECT_EQ(n->heading, 71.6);
    EXPECT_EQ(n->legSecs, 0.0);
    EXPECT_EQ(n->wptNumber, 0);
    // The node it follows is not touched.
    EXPECT_EQ(p1->legMeters, 3600.0);
    EXPECT_EQ(p1->legSecs, 12.0);
    EXPECT_EQ(p1->wptNumber, 7);
    expectConsistent();
}

TEST_F(ListTest, InsertNodeAfterTheLastNodeMovesTheTail)
{
    insertLatLonEnd(36.1, -121.1);
    insertLatLonEnd(36.2, -121.2);
    node *p1 = headNodePtr, *p2 = tailNodePtr;
    p2->heading = 200.0;

    // Inserting after the tail must move tailNodePtr to the new node, or the backward walk in
    // expectConsistent would begin at p2 and miss it.
    insertNode(p2, 25.0);

    std::vector<node *> f = forward();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(headNodePtr, p1);
    node *n = f[2];
    EXPECT_EQ(p2->nextPtr, n);
    EXPECT_EQ(n->prevPtr, p2);
    EXPECT_EQ(n->nextPtr, nullptr);
    EXPECT_EQ(tailNodePtr, n);
    EXPECT_EQ(n->legMeters, 25.0);
    EXPECT_EQ(n->heading, 200.0);
    EXPECT_EQ(n->Lat, 0.0);
    expectConsistent();
}

TEST_F(ListTest, InitNodeZeroesTheLegAndKeepsPositionAndLinks)
{
    insertLatLonEnd(36.1, -121.1);
    insertLatLonEnd(36.2, -121.2);
    insertLatLonEnd(36.3, -121.3);
    node *mid = headNodePtr->nextPtr;
    node *before = mid->prevPtr, *after = mid->nextPtr;
    mid->legMeters = 1.5;
    mid->heading = 2.5;
    mid->legSecs = 3.5;
    mid->wptNumber = 4;

    // stdout is captured to show that initNode prints nothing when it succeeds.
    testing::internal::CaptureStdout();
    int rc = initNode(mid);
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(mid->legMeters, 0.0);
    EXPECT_EQ(mid->heading, 0.0);
    EXPECT_EQ(mid->legSecs, 0.0);
    EXPECT_EQ(mid->wptNumber, 0);
    EXPECT_EQ(mid->Lat, 36.2);
    EXPECT_EQ(mid->Lon, -121.2);
    EXPECT_EQ(mid->prevPtr, before);
    EXPECT_EQ(mid->nextPtr, after);
}

// Operations handed an empty list or a null node print their line and
// change nothing.
struct MessageCase {
    const char *what;
    // The void operations return -1 from their lambda, so every case compares one rc.
    std::function<int()> call; // returns the operation's result, or -1 for none
    int rc;
    const char *out;
};

TEST_F(ListTest, EmptyListAndNullNodeMessages)
{
    // orphan is not on the list; insertNode on an empty list must leave its links null and must
    // not make it the head.
    node orphan{};
    orphan.Lat = 1.0;
    const MessageCase cases[] = {
        {"initNode on a null node", [] { return initNode(nullptr); }, 1, "No such node\n"},
        {"displayNode on a null node", [] { return displayNode(nullptr); }, 1, "No such node\n"},
        {"insertNode on an empty list",
         [&orphan] {
             insertNode(&orphan, 1800.0);
             return -1;
         },
         -1, "dll is empty\n"},
        {"displayFwd on an empty list",
         [] {
             displayFwd();
             return -1;
         },
         -1, "dll is empty\n"},
        {"displayRev on an empty list",
         [] {
             displayRev();
             return -1;
         },
         -1, "dll is empty\n"},
    };
    // Each case also checks that the list is still empty afterwards and orphan's links still null.
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        int rc = c.call();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(headNodePtr, nullptr);
        EXPECT_EQ(tailNodePtr, nullptr);
        EXPECT_EQ(orphan.nextPtr, nullptr);
        EXPECT_EQ(orphan.prevPtr, nullptr);
    }
}

TEST_F(ListTest, DisplayOneNodeListPrintsItOnce)
{
    insertLatLonEnd(36.8215, -121.7986);
    headNodePtr->legMeters = 1743.7;
    headNodePtr->heading = 71.6;
    headNodePtr->legSecs = 1743.7;
    headNodePtr->wptNumber = 2;
    // Time is printed without decimals: 1743.7 s shows as 1744.
    const std::string once = "\n\nLat 36.8215 \nLon -121.7986 \nDistance: 1743.7 \nHead 71.6 "
                             "\nTime 1744 \nwptNumber 2 ";

    testing::internal::CaptureStdout();
    // On a one-node list both walks and displayNode print the same single block, so no walk prints
    // its end node twice.
    displayRev();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), once);

    testing::internal::CaptureStdout();
    displayFwd();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), once);

    testing::internal::CaptureStdout();
    EXPECT_EQ(displayNode(headNodePtr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), once);
}

TEST_F(ListTest, DisplayWalksInBothDirections)
{
    insertLatLonEnd(-12.3456, 45.25);
    insertLatLonEnd(10.5, 20.0);
    headNodePtr->legMeters = 500.0;
    headNodePtr->heading = 359.96;
    headNodePtr->legSecs = 650.0;
    // Only the head's leg fields are set; the tail keeps the zeros from its append apart from
    // wptNumber 1.
    tailNodePtr->wptNumber = 1;
    // A heading of 359.96 shows as 360.0 at one decimal.
    const std::string a = "\n\nLat -12.3456 \nLon 45.2500 \nDistance: 500.0 \nHead 360.0 "
                          "\nTime 650 \nwptNumber 0 ";
    const std::string b = "\n\nLat 10.5000 \nLon 20.0000 \nDistance: 0.0 \nHead 0.0 "
                          "\nTime 0 \nwptNumber 1 ";

    testing::internal::CaptureStdout();
    // The forward walk prints the head's block a and then the tail's block b.
    displayFwd();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), a + b);

    testing::internal::CaptureStdout();
    // The reverse walk prints the same two blocks in the other order, b then a.
    displayRev();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), b + a);
}

} // namespace
