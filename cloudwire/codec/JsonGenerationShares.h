#pragma once
// Writers of shares, access control, links, messages, team spaces, groups, trash and server
// tasks: one class per family, gathered here for JsonGeneration.
#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/JsonGenerationAccessNodes.h"
#include "cloudwire/codec/JsonGenerationGroups.h"
#include "cloudwire/codec/JsonGenerationMessages.h"
#include "cloudwire/codec/JsonGenerationShareLinks.h"
#include "cloudwire/codec/JsonGenerationShareNodes.h"
#include "cloudwire/codec/JsonGenerationTeamspaces.h"
#include "cloudwire/codec/JsonGenerationTrash.h"

class CLOUDWIRE_API JsonGenerationShares : public JsonGenerationShareNodes,
                                           public JsonGenerationAccessNodes,
                                           public JsonGenerationShareLinks,
                                           public JsonGenerationMessages,
                                           public JsonGenerationTeamspaces,
                                           public JsonGenerationGroups,
                                           public JsonGenerationTrash {};
