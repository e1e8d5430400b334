#pragma once
// Types of the message operations.
#include <list>
#include <string>

#include "cloudwire/model/MsgNode.h"
