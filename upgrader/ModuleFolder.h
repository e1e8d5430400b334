#pragma once
#include <string>

namespace upgrader {

// The folder of the running program with a trailing "\"; empty when its path holds no "\".
std::wstring getModuleFolder();

}  // namespace upgrader
