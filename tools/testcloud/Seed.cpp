/*
 * Fills an empty store from a JSON description: users first, then team spaces, groups and files,
 * which name their owners by login. Both entry points parse the text and pass it to apply, which
 * replaces the settings and then writes all rows inside one Transaction. An error returns false
 * with a message, and the Transaction then takes back the rows written so far. The order of the
 * sections matters, because the later ones look up ids collected while the users were read.
 */
#include "tools/testcloud/Seed.h"

#include <json/json.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/ContentStore.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Statement.h"

namespace testcloud {

namespace {

// The reader's own message lands in `error` first and is then put behind the origin. A text that
// parses but is an array or a bare value is refused too, as the callers look up members by name.
bool parseJson(const std::string& s, const std::string& origin, Json::Value& root, std::string& error) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(s.data(), s.data() + s.size(), &root, &error) || !root.isObject()) {
        error = origin + ": not a JSON object " + error;
        return false;
    }
    return true;
}

bool readJson(const std::string& path, Json::Value& root, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseJson(text.str(), path, root, error);
}

// A member of another type counts as absent: a loginName given as a number reads as empty text,
// which apply then refuses.
std::string str(const Json::Value& v, const char* key) { return v[key].isString() ? v[key].asString() : ""; }
int64_t num(const Json::Value& v, const char* key, int64_t fallback) {
    return v[key].isIntegral() ? v[key].asInt64() : fallback;
}

// Each setting falls back to its present value, so a seed needs to name only those it changes. A
// seed without "settings" passes a null value here and changes none.
void applySettings(CloudSettings& s, const Json::Value& v) {
    if (!v.isObject()) return;
    s.tokenLifetimeSeconds = num(v, "tokenLifetimeSeconds", s.tokenLifetimeSeconds);
    s.refreshLifetimeSeconds = num(v, "refreshLifetimeSeconds", s.refreshLifetimeSeconds);
    s.uploadUrlLifetimeSeconds = num(v, "uploadUrlLifetimeSeconds", s.uploadUrlLifetimeSeconds);
    s.downloadUrlLifetimeSeconds = num(v, "downloadUrlLifetimeSeconds", s.downloadUrlLifetimeSeconds);
    s.maxListLimit = num(v, "maxListLimit", s.maxListLimit);
}

}  // namespace

bool Seed::load(CloudContext& context, const std::string& path, std::string& error) {
    Json::Value root;
    return readJson(path, root, error) && apply(context, root, error);
}

bool Seed::loadText(CloudContext& context, const std::string& text, std::string& error) {
    Json::Value root;
    return parseJson(text, "seed", root, error) && apply(context, root, error);
}

bool Seed::apply(CloudContext& context, const Json::Value& root, std::string& error) {
    // Done before the check for users, so settings follow the seed even when the store is already
    // filled. Starting from fresh defaults drops what an earlier seed had set.
    context.settings = CloudSettings();
    applySettings(context.settings, root["settings"]);

    Store& store = *context.store;
    // Held to the end of the method, so that the check for users and the inserts belong to one
    // span and no other writer can add users in between.
    auto guard = store.lock();
    {
        // The inner block ends this statement before any row is written.
        Statement any(store.db(), "SELECT COUNT(*) FROM users");
        any.step();
        if (any.integer(0) > 0) return true;
    }
    // Each early return below, and an exception too, destroys this without a commit, which undoes
    // the rows written so far.
    Transaction tx(store);
    std::map<std::string, int64_t> idOfLogin;
    // Users and team spaces share this set because both own nodes by the same kind of number: one
    // id used twice would mix two file trees.
    std::set<int64_t> ownerIds;
    int64_t nextUser = 1001;
    // A section the seed leaves out is a null value, and looping over it does nothing.
    for (const auto& u : root["users"]) {
        std::string login = str(u, "loginName");
        std::string password = str(u, "password");
        if (login.empty() || password.empty()) {
            error = "every user needs a loginName and a password";
            return false;
        }
        int64_t id = num(u, "id", nextUser);
        // Keeps given and counted ids apart. If the first user has no id and the second has 2000,
        // the first gets 1001, the counter moves to 1002 and then to 2001, which is the id of a
        // third user without one. A lower given id leaves the counter alone.
        nextUser = std::max(nextUser, id + 1);
        if (!ownerIds.insert(id).second || idOfLogin.count(login)) {
            error = "user id or login name given twice: " + login;
            return false;
        }
        idOfLogin[login] = id;
        // A salt for each user, so equal passwords give different hashes. The row holds salt and
        // hash, not the password.
        std::string salt = Auth::randomHex(16);
        Statement ins(
            store.db(),
            "INSERT INTO users(id, loginName, salt, passwordHash, name, email, mobile, domain, enterpriseId,"
            " accountId, role, spaceQuota, status, networkType, needChangePassword, needDeclaration,"
            " regionId, maxVersions, description, personalSpace) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        ins.bind(1, id).bind(2, login).bind(3, salt).bind(4, Auth::hashPassword(salt, password));
        // The fallback to the login name is for an absent name; a name given as empty text stays
        // empty. The role below works the same way.
        ins.bind(5, u.isMember("name") ? str(u, "name") : login)
            .bind(6, str(u, "email"))
            .bind(7, str(u, "mobile"));
        ins.bind(8, str(u, "domain")).bind(9, num(u, "enterpriseId", 1)).bind(10, num(u, "accountId", 1));
        ins.bind(11, u.isMember("role") ? str(u, "role") : "user").bind(12, num(u, "spaceQuota", -1));
        ins.bind(13, num(u, "status", 0));
        // Null is kept apart from a number here, as the column has no default and may be null.
        if (u["networkType"].isIntegral()) {
            ins.bind(14, u["networkType"].asInt64());
        } else {
            ins.bindNull(14);
        }
        ins.bind(15, int64_t(u["needChangePassword"].asBool() ? 1 : 0));
        ins.bind(16, int64_t(u["needDeclaration"].asBool() ? 1 : 0));
        // A missing personalSpace counts as on, unlike the two flags above, where a missing member
        // counts as 0.
        ins.bind(17, num(u, "regionId", 0))
            .bind(18, num(u, "maxVersions", -1))
            .bind(19, str(u, "description"))
            .bind(20, int64_t(!u.isMember("personalSpace") || u["personalSpace"].asBool() ? 1 : 0));
        ins.run();
    }
    // Knows only the logins of this seed, which is enough because the users table was empty. Sets
    // `error` itself, so callers just return false.
    auto userId = [&](const std::string& login, int64_t& out) {
        auto it = idOfLogin.find(login);
        if (it == idOfLogin.end()) {
            error = "unknown user " + login;
            return false;
        }
        out = it->second;
        return true;
    };
    int64_t nextTeam = 5001;
    for (const auto& t : root["teamspaces"]) {
        int64_t id = num(t, "id", nextTeam);
        nextTeam = std::max(nextTeam, id + 1);
        int64_t owner = 0;
        if (!userId(str(t, "owner"), owner)) return false;
        // Refuses a number that a user or an earlier team space has. User ids are all known by
        // now, so the clash is found whichever of the two was given by hand.
        if (!ownerIds.insert(id).second) {
            error = "team space id " + std::to_string(id) + " is already an owner id";
            return false;
        }
        Statement ins(store.db(),
                      "INSERT INTO teamspaces(id, name, ownerId, description, spaceQuota, maxMembers) "
                      "VALUES(?,?,?,?,?,?)");
        ins.bind(1, id).bind(2, str(t, "name")).bind(3, owner).bind(4, str(t, "description"));
        ins.bind(5, num(t, "spaceQuota", -1)).bind(6, num(t, "maxMembers", -1)).run();
        // One statement serves the owner's row and then each listed member, bound anew every time.
        Statement mem(store.db(), "INSERT INTO teammembers(teamId, userId, teamRole, role) VALUES(?,?,?,?)");
        mem.bind(1, id).bind(2, owner).bind(3, std::string("admin")).bind(4, std::string("auther")).run();
        for (const auto& m : t["members"]) {
            int64_t member = 0;
            if (!userId(str(m, "loginName"), member)) return false;
            mem.reset();
            mem.bind(1, id).bind(2, member);
            mem.bind(3, m.isMember("teamRole") ? str(m, "teamRole") : "member");
            mem.bind(4, m.isMember("role") ? str(m, "role") : "auther").run();
        }
    }
    int64_t nextGroup = 7001;
    // Group ids are not entered in ownerIds: a group owns no nodes here and may have the same
    // number as a user.
    for (const auto& g : root["groups"]) {
        int64_t id = num(g, "id", nextGroup);
        nextGroup = std::max(nextGroup, id + 1);
        int64_t owner = 0;
        if (!userId(str(g, "owner"), owner)) return false;
        Statement ins(store.db(), "INSERT INTO groups(id, name, ownerId, description) VALUES(?,?,?,?)");
        ins.bind(1, id).bind(2, str(g, "name")).bind(3, owner).bind(4, str(g, "description")).run();
        Statement mem(store.db(), "INSERT INTO groupmembers(groupId, userId, role) VALUES(?,?,?)");
        mem.bind(1, id).bind(2, owner).bind(3, std::string("admin")).run();
        for (const auto& m : g["members"]) {
            int64_t member = 0;
            if (!userId(str(m, "loginName"), member)) return false;
            // The owner already has the admin row, and a second row for the same group and user
            // would break the table's primary key and throw.
            if (member == owner) continue;
            mem.reset();
            mem.bind(1, id).bind(2, member).bind(3, m.isMember("role") ? str(m, "role") : "member").run();
        }
    }
    // Files of the users' own trees: "path" below the root ("/" between folders), "text" the content;
    // the folders on the way are made once.
    Nodes nodes(store);
    // Walks one path per file, making or reusing a folder for each name before the last. For
    // "docs/a.txt" the first pass finds the slash at 4 and handles the folder "docs"; the second
    // starts at 5, finds no slash, and makes the file "a.txt" inside it.
    for (const auto& f : root["files"]) {
        int64_t owner = 0;
        if (!userId(str(f, "owner"), owner)) return false;
        const std::string path = str(f, "path");
        // 0 is the root of the owner's tree.
        int64_t parent = 0;
        size_t start = 0;
        const int64_t now = context.nowMs();
        for (;;) {
            const size_t slash = path.find('/', start);
            const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // A leading, trailing or doubled slash shows up here as an empty name, so "/a.txt" and
            // "docs/" are refused.
            if (name.empty() || name == "." || name == "..") {
                error = "a seeded file needs a path of plain names: " + path;
                return false;
            }
            Node existing;
            const bool isFile = slash == std::string::npos;
            if (nodes.findChild(owner, parent, name, existing)) {
                // Only a folder on the way may exist already. A file whose name is taken, or a
                // path that leads through a file, is an error.
                if (isFile || existing.type != 0) {
                    error = "a seeded path is given twice: " + path;
                    return false;
                }
                parent = existing.id;
            } else {
                Node n;
                n.id = store.nextId("node");
                n.ownerId = owner;
                n.parent = parent;
                n.type = isFile ? 1 : 0;
                n.name = name;
                n.createdAt = n.modifiedAt = n.contentCreatedAt = n.contentModifiedAt = now;
                n.createdBy = n.modifiedBy = owner;
                if (isFile) {
                    ContentStore::Digests digests;
                    // The content is stored before its node, since the node's size and hashes come
                    // from the digests filled here. A file without "text" gets empty content.
                    if (!context.contents->store(str(f, "text"), digests)) {
                        error = "the content of a seeded file cannot be kept: " + path;
                        return false;
                    }
                    n.size = digests.size;
                    n.sha1 = digests.sha1;
                    n.md5 = digests.md5;
                    n.fingerprintKind = 0;
                    n.fingerprint = digests.sha1;
                }
                nodes.insert(n);
                parent = n.id;
            }
            if (isFile) break;
            start = slash + 1;
        }
    }
    // Must come last: without it the Transaction's destructor would undo everything. The rows
    // become lasting when the guard above ends its span, after the Transaction is gone.
    tx.commit();
    return true;
}

}  // namespace testcloud
