#pragma once
#include <string>

namespace testcloud {

struct CloudContext;

// Reads a seed file: settings, accounts, team spaces and groups (see seed-example.json).
// Settings apply on every start; accounts go in only while the store holds none, so a restart
// keeps what clients changed.
class Seed {
public:
    static bool load(CloudContext& context, const std::string& path, std::string& error);
};

}  // namespace testcloud
