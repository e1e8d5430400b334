#pragma once
// Types of the upload and download operations.
#include <list>
#include <string>
#include <vector>

#include "cloudwire/codec/RequestParam.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/UploadInfo.h"

class RangeSink;
