/*
 * Turns the outcome of an HTTP request into one result code, in steps of rising detail.
 * mapStatusCode gives the coarse code of a status; serverErrorCode and refineByReplyKeywords take
 * that mapped code, not the raw status, and narrow it by the server's error code or by words in
 * the reply text. The maps are function-local statics, built once on first use even when threads
 * race for it, so the references handed out stay valid until the program's statics are destroyed.
 */
#include "cloudwire/client/ResultCodes.h"

#include <utility>
#include <vector>

#include "common/foundation/ResultCodes.h"

namespace {

using KeywordRow = std::pair<const char*, int>;

// Row order decides, not the position in the text: the first row whose keyword occurs anywhere as
// a substring wins, even when a later row's keyword stands earlier in the reply. A keyword that is
// part of a longer one hides it when its row comes first. An empty text gives the fallback value.
int firstKeywordHit(const std::string& text, const std::vector<KeywordRow>& rows, int otherwise) {
    for (const KeywordRow& row : rows) {
        if (text.find(row.first) != std::string::npos) return row.second;
    }
    return otherwise;
}

}  // namespace

const std::map<int, int>& statusCodeMap() {
    // Not every 2xx status maps to 0: 201 becomes -1005, so a test for 0 alone does not cover it.
    static const std::map<int, int> map = {
        {100, 0},     {200, 0},     {201, -1005}, {204, 0},     {206, 0},     {400, -1400}, {401, -1401},
        {403, -1403}, {404, -1404}, {405, -1405}, {409, -1409}, {412, -1412}, {417, -1417}, {423, -1423},
        {500, -1500}, {502, -1502}, {503, -1503}, {507, -1507}, {511, -1511},
    };
    return map;
}

const std::map<std::string, int>& badRequestCodeMap() {
    static const std::map<std::string, int> map = {
        {"InvalidParameter", -9501}, {"InvalidPart", -9502},          {"InvalidRange", -9503},
        {"InvalidTeamRole", -9504},  {"InvalidRegion", -9505},        {"InvalidPermissionRole", -9506},
        {"InvalidFileType", -9507},  {"UnmatchedDownloadUrl", -9508}, {"fileLocked_exist_error", -9509},
    };
    return map;
}

const std::map<std::string, int>& notFoundCodeMap() {
    static const std::map<std::string, int> map = {
        {"NoSuchUser", -9511},       {"NoSuchItem", -9512},          {"NoSuchFolder", -9513},
        {"NoSuchFile", -9514},       {"NoSuchVersion", -9515},       {"NoSuchToken", -9516},
        {"NoSuchLink", -9517},       {"NoSuchShare", -9518},         {"NoSuchRegion", -9519},
        {"NoSuchParent", -9520},     {"NoSuchApplication", -9521},   {"NoSuchRole", -9522},
        {"LinkNotEffective", -9523}, {"LinkExpired", -9524},         {"NoSuchSource", -9525},
        {"NoSuchDest", -9526},       {"NoThumbnail", -9527},         {"NoSuchOption", -9528},
        {"NoSuchEnterprise", -9529}, {"AbnormalTeamStatus", -9530},  {"NoSuchGroup", -9531},
        {"NoSuchMember", -9532},     {"AbnormalGroupStatus", -9533}, {"NoSuchTeamspace", -9534},
        {"NoSuchACL", -9535},        {"ObjectNotFound", -9536},      {"NoSuchClient", -9537},
    };
    return map;
}

int mapStatusCode(int status) {
    if (status == 0) return 0;
    const std::map<int, int>& map = statusCodeMap();
    auto it = map.find(status);
    // A status outside the map keeps its positive value: 302 comes back as 302, while 404 becomes
    // -1404.
    return it == map.end() ? status : it->second;
}

int preconditionErrorCode(const std::string& replyText) {
    // Order matters: a reply naming both the node limit and the quota is a node-limit failure.
    static const std::vector<KeywordRow> rows = {
        {"ExceedMaxLinkNum", -1008},    {"FileScanning", -1009},         {"TooManyRequests", -1010},
        {"EmailChangeConflict", -1011}, {"ExceedUserMaxNodeNum", -1012}, {"ExceedQuota", -1019},
        {"ExceedMaxMembers", -1013},    {"FileConverting", -1014},       {"FileConvertNotSupport", -1015},
        {"FileConvertFailed", -1016},
    };
    // With both ExceedUserMaxNodeNum and ExceedQuota in the reply the result is -1012, because
    // that row stands before the one for -1019.
    return firstKeywordHit(replyText, rows, -1412);
}

int serverErrorCode(int httpResult, const std::string& serverCode, int& code) {
    // Stays null for a result other than -1400 and -1404; the lookup then ends before code is
    // touched.
    const std::map<std::string, int>* map = nullptr;
    if (httpResult == -1400) map = &badRequestCodeMap();
    if (httpResult == -1404) map = &notFoundCodeMap();
    if (map == nullptr) return resultcode::kFailed;
    // The whole server code must equal a key: for -1404, NoSuchFile sets code to -9514 and returns
    // 0, while an unknown or empty one returns kFailed.
    auto it = map->find(serverCode);
    if (it == map->end()) return resultcode::kFailed;
    code = it->second;
    return 0;
}

int refineByReplyKeywords(int result, const std::string& replyText, ReplyKeywordTable table) {
    // Each case of this switch returns, so the switch further down is reached only for the
    // operations table.
    if (table == ReplyKeywordTable::FaultReport) {
        switch (result) {
            case -1403:
                return firstKeywordHit(replyText, {{"SecurityMatrixForbidden", -1006}}, result);
            case -1401:
                // Unauthorized is also part of longer words, so a fault report reply with
                // ClientUnauthorized gives -1007, where the operations table gives -1021. It also
                // wins over NeedSignDeclaration when both occur.
                return firstKeywordHit(replyText, {{"Unauthorized", -1007}, {"NeedSignDeclaration", -1020}},
                                       result);
            case -1412:
                return preconditionErrorCode(replyText);
            default:
                return result;
        }
    }
    switch (result) {
        case -1403:
            return firstKeywordHit(replyText, {{"SecurityMatrixForbidden", -1006}, {"PasswordError", -1024}},
                                   result);
        case -1401:
            // These keywords are the specific ones: a reply with just the bare word Unauthorized
            // matches no row and keeps -1401.
            return firstKeywordHit(replyText,
                                   {{"ClientUnauthorized", -1021},
                                    {"IPUnauthorized", -1022},
                                    {"NeedSignDeclaration", -1020},
                                    {"UseEmailLogin", -1025},
                                    {"UnauthorizedOperation", -1026},
                                    {"UseAccountMobileLoginException", -1030}},
                                   result);
        case -1400:
            return firstKeywordHit(replyText, {{"verifycodeError", -1023}, {"EmailNotActive", -1029}},
                                   result);
        case -1412:
            return preconditionErrorCode(replyText);
        case -1423:
            return firstKeywordHit(replyText, {{"resLockedOperation", resultcode::kOperationHoldsFile}},
                                   result);
        case -1511:
            return firstKeywordHit(replyText, {{"cooperWebConnectionFail", -1032}}, result);
        default:
            return result;
    }
}
