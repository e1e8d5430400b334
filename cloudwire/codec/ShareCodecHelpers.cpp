/*
 * Text and JSON helpers for the codec's writers and readers. The writers' side joins ids, trims
 * text and builds small JSON arrays by value; the readers' side takes the reply text from
 * replyText and leaves the parsing rules to jsonrules. No state is kept between calls, so the
 * order of calls does not matter.
 */
#include "cloudwire/codec/ShareCodecHelpers.h"

#include <locale>

#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/TextConvert.h"

namespace sharecodec {

std::string joinIds(const std::vector<int64_t>& ids) {
    std::string joined;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) joined += ',';
        joined += int64ToString(ids[i]);
    }
    return joined;
}

std::string trimWhiteSpace(const std::string& text) {
    // A default-constructed locale copies the global one at this moment, so changing that locale
    // changes what gets trimmed.
    const std::locale locale;
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(text[begin], locale)) ++begin;
    while (end > begin && std::isspace(text[end - 1], locale)) --end;
    // Text of blanks only ends with begin equal to end and gives ""; "  a b " gives begin 2, end 5
    // and "a b".
    return text.substr(begin, end - begin);
}

// A failure in either step gives "", because the second step passes empty text through.
std::string ansiToUtf8(const std::string& text) { return unicodeToUtf8(ansiToUnicode(text)); }

std::string utf8ToAnsi(const std::string& text) { return unicodeToAnsi(utf8ToUnicode(text)); }

Json::Value singleOrder(const std::string& field, const std::string& direction) {
    Json::Value entry(Json::objectValue);
    entry["field"] = field;
    entry["direction"] = direction;
    Json::Value order(Json::arrayValue);
    order.append(entry);
    return order;
}

Json::Value thumbnailArray(const PageParam& page) {
    Json::Value sizes(Json::arrayValue);
    for (const ThumbnailParam& thumb : page.thumbnail) {
        Json::Value entry(Json::objectValue);
        entry["height"] = thumb.height;
        entry["width"] = thumb.width;
        sizes.append(entry);
    }
    return sizes;
}

Json::Value parseWholeReply(const DATA_BUFFER_STRU& reply) { return jsonrules::parseReply(replyText(reply)); }

Json::Value parseWholeReply(const DATA_BUFFER_STRU& reply, int& status) {
    return jsonrules::parseReply(replyText(reply), status);
}

bool parseCompleteReply(const DATA_BUFFER_STRU& reply, Json::Value& root) {
    return jsonrules::parseCompleteReply(replyText(reply), root);
}

}  // namespace sharecodec
