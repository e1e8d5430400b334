#pragma once
// Readers/writers of shares, access control, links, messages, team spaces, groups, trash,
// favourites and directory entries. This header and its .cpp belong to that family's owner.
#include "cloudwire/CloudwireExport.h"

class CLOUDWIRE_API JsonParserShares {
public:
};
