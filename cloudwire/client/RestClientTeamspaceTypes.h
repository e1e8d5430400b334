#pragma once
// Types of the team-space and membership operations.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "cloudwire/model/TeamMemberlist.h"
#include "cloudwire/model/TeamspaceNode.h"
