#pragma once
// Ids joined by "," for IN (...) lists of the backup databases.
#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace Fullsave {
// In list order; an empty list gives an empty text.
std::string joinIdList(const std::list<int64_t>& ids);
// In ascending order.
std::string joinIdSet(const std::set<int64_t>& ids);
}  // namespace Fullsave
