#pragma once

#include "cloudwire/CloudwireExport.h"

class CLOUDWIRE_API JsonParserFiles {
public:
};
