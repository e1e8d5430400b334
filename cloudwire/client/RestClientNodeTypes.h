#pragma once
// Types of the node operations.
#include <list>
#include <map>
#include <string>
#include <vector>

#include "cloudwire/model/DownloadTimesInfo.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/PageParam.h"
