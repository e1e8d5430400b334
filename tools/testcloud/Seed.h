#pragma once
#include <json/value.h>

#include <string>

namespace testcloud {

struct CloudContext;

// Reads a seed file: settings, accounts, team spaces and groups (see seed-example.json).
// Settings apply on every start; accounts go in only while the store holds none, so a restart
// keeps what clients changed.
class Seed {
public:
    static bool load(CloudContext& context, const std::string& path, std::string& error);
    // The same from the text of a seed (a reset that names its own seed).
    static bool loadText(CloudContext& context, const std::string& text, std::string& error);

private:
    static bool apply(CloudContext& context, const Json::Value& root, std::string& error);
};

}  // namespace testcloud
