#pragma once
// JsonGeneration: every request-body writer of the REST API, as static member functions.
//
// How the writers are laid out: each family of records has a class of its own, declared in its own
// header and defined in its own .cpp (JsonGenerationAccount, JsonGenerationTransfer,
// JsonGenerationFiles, JsonGenerationShares, ...), and JsonGeneration inherits them all, so callers
// write JsonGeneration::genXxx. A family's owner edits only its own header and .cpp;
// JsonGenerationShares may itself inherit further family classes of its owner. Writers build a
// Json::Value and finish with writeJsonBody (JsonBody.h).
#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/JsonGenerationAccount.h"
#include "cloudwire/codec/JsonGenerationFiles.h"
#include "cloudwire/codec/JsonGenerationShares.h"
#include "cloudwire/codec/JsonGenerationTransfer.h"

class CLOUDWIRE_API JsonGeneration : public JsonGenerationAccount,
                                     public JsonGenerationTransfer,
                                     public JsonGenerationFiles,
                                     public JsonGenerationShares {};
