#pragma once
// Readers of shares, access control, links, messages, team spaces, groups, trash, favourites,
// server tasks and directory entries: one class per family, gathered here for JsonParser.
#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/JsonParserAccessNodes.h"
#include "cloudwire/codec/JsonParserDirectory.h"
#include "cloudwire/codec/JsonParserGroups.h"
#include "cloudwire/codec/JsonParserMessages.h"
#include "cloudwire/codec/JsonParserShareLinks.h"
#include "cloudwire/codec/JsonParserShareNodes.h"
#include "cloudwire/codec/JsonParserTeamspaces.h"
#include "cloudwire/codec/JsonParserTrash.h"

class CLOUDWIRE_API JsonParserShares : public JsonParserShareNodes,
                                       public JsonParserAccessNodes,
                                       public JsonParserShareLinks,
                                       public JsonParserMessages,
                                       public JsonParserTeamspaces,
                                       public JsonParserGroups,
                                       public JsonParserTrash,
                                       public JsonParserDirectory {};
