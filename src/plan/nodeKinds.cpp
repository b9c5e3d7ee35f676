// nodeKinds.cpp - node kinds and node names.
#include "plan/nodeKinds.hpp"

#include "plan/wptList.hpp"

// One letter per node of the finished route, in list order: KIND_LAUNCH,
// the kind each node of the file was appended with, KIND_INSERTED for the
// rest.
std::string nodeKinds(void)
{
    std::string kinds;
    size_t next = 0; // next file waypoint to meet along the list
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        if (n == headNodePtr) {
            kinds += KIND_LAUNCH;
        } else if (next < fileNodes.size() && n == fileNodes[next]) {
            kinds += next < fileNodeKinds.size() ? fileNodeKinds[next] : KIND_WAYPOINT;
            next++;
        } else {
            kinds += KIND_INSERTED;
        }
    }
    return kinds;
}

const char *kindName(char kind)
{
    return kind == KIND_LAUNCH     ? "launch"
           : kind == KIND_INSERTED ? "inserted"
           : kind == KIND_TRANSIT  ? "transit"
           : kind == KIND_DETOUR   ? "detour"
                                   : "waypoint";
}

std::string nodeLabel(const std::string &kinds, size_t i, int wptNumber)
{
    const char kind = i < kinds.size() ? kinds[i] : KIND_WAYPOINT;
    const std::string prefix = kind == KIND_WAYPOINT ? "" : std::string(kindName(kind)) + " ";
    return prefix + "waypoint " + std::to_string(wptNumber);
}
