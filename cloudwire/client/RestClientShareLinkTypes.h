#pragma once
// Types of the share-link operations.
#include <list>
#include <string>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareLinkNode.h"
