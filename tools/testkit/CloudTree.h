#pragma once
// Server trees of the test cloud for the whole-tree comparer (TreeCompare.h): the listing of a
// folder through the REST API as a signed-in user sees it, and the tree below a folder.
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TreeCompare.h"

namespace testkit {

// Every entry of the owner's folder as the listing gives it, all pages, folders first (the server
// sorts folders ahead of files before it pages). A failed page adds a test failure and ends the
// listing.
std::vector<Json::Value> cloudListing(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner,
                                      int64_t folder);
// The same as entries of a tree: a file's digest is the server's content key ("objectId").
std::vector<ListedEntry> cloudEntries(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner,
                                      int64_t folder);
// The id of the entry of that name in the folder, or -1.
int64_t cloudChildId(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner, int64_t folder,
                     const std::string& name);
// The content of a file through its download address; "<failed>" when it cannot be read.
std::string cloudContent(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner, int64_t file);
// Everything below the owner's folder (see readTree), each file with the server's content key.
Tree cloudTree(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner, int64_t folder,
               const std::string& prefix = std::string(), std::vector<std::string>* twice = nullptr);

}  // namespace testkit
