#pragma once
// JsonParser: every reply reader of the REST API, as static member functions.
//
// How the readers are laid out: each family of records has a class of its own, declared in its own
// header and defined in its own .cpp (JsonParserAccount, JsonParserTransfer, JsonParserFiles,
// JsonParserShares, ...), and JsonParser inherits them all, so callers write JsonParser::parseXxx.
// A family's owner edits only its own header and .cpp; a new family is added by making its class
// a base below (JsonParserShares may itself inherit further family classes of its owner).
// Readers take values out of replies only through JsonDocument and jsonrules (JsonRules.h).
#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/JsonParserAccount.h"
#include "cloudwire/codec/JsonParserCommon.h"
#include "cloudwire/codec/JsonParserFiles.h"
#include "cloudwire/codec/JsonParserShares.h"
#include "cloudwire/codec/JsonParserTransfer.h"

class CLOUDWIRE_API JsonParser : public JsonParserCommon,
                                 public JsonParserAccount,
                                 public JsonParserTransfer,
                                 public JsonParserFiles,
                                 public JsonParserShares {};
