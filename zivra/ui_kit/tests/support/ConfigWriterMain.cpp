// Writes keys into the recorded user's Config.ini through setUserConfigValue, for tests that
// need a second process on the same file: ui_kit_config_writer <prefix> <count>. Prints "ready",
// waits for a line on its input, writes key "<prefix>_<i>" = "value_<prefix>_<i>" for every i
// and prints "done".
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/text/Text.h"
#include "zivra/ui_kit/UserConfig.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::wstring prefix = zplat::utf8ToWide(argv[1]);
    const int count = std::atoi(argv[2]);
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    for (int i = 0; i < count; ++i) {
        const std::wstring key = prefix + L"_" + std::to_wstring(i);
        Vessa::setUserConfigValue(L"SETTINGS", key, L"value_" + key);
    }
    std::cout << "done" << std::endl;
    return 0;
}
