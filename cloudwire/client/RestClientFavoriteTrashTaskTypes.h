#pragma once
// Types of the favourite, trash and server-task operations.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "cloudwire/model/FavorNode.h"
#include "cloudwire/model/FavorNodeInfoEx.h"
#include "cloudwire/model/ListParam.h"
#include "cloudwire/model/TrashNode.h"
