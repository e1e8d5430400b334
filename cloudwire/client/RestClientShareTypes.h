#pragma once
// Types of the share operations.
#include <list>
#include <string>
#include <vector>

#include "cloudwire/model/GroupNode.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareLinkNode.h"
#include "cloudwire/model/ShareNode.h"
