/*
 * Joins ids in the container's own order, with a comma before each but the first: the list 7, 3, 7
 * gives "7,3,7", the set "3,7".
 */
#include "fullsave/db/FullsaveIdList.h"

#include <sstream>

namespace {

template <class Ids>
std::string joinIds(const Ids& ids) {
    std::ostringstream text;
    bool first = true;
    for (int64_t id : ids) {
        if (!first) text << ",";
        text << id;
        first = false;
    }
    return text.str();
}

}  // namespace

namespace Fullsave {

std::string joinIdList(const std::list<int64_t>& ids) { return joinIds(ids); }

std::string joinIdSet(const std::set<int64_t>& ids) { return joinIds(ids); }

}  // namespace Fullsave
