/*
 * Starts a request with all its pointers null and no method chosen.
 */
#include "cloudwire/codec/RequestParam.h"

RequestParam::RequestParam()
    : replyBuffer(nullptr),
      bodyBuffer(nullptr),
      progressData(nullptr),
      headerRecord(nullptr),
      readFunction(nullptr),
      writeFunction(nullptr),
      progressFunction(nullptr),
      method(-1) {}
