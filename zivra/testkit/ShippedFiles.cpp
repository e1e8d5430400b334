#include "zivra/testkit/ShippedFiles.h"

#include <filesystem>
#include <utility>

namespace zivratest {

ShippedFiles::ShippedFiles(const std::function<void(const std::string&, const std::string&)>& write,
                           bool chinese) {
    const char* locale = chinese ? "zh_CN.UTF-8" : "en_GB.UTF-8";
    language_ = std::make_unique<testkit::ScopedEnv>("LC_ALL", locale);
    messages_ = std::make_unique<testkit::ScopedEnv>("LC_MESSAGES", locale);
    namespace fs = std::filesystem;
    const std::pair<const char*, fs::path> trees[] = {{"skin", ZIVRA_SHIPPED_SKIN},
                                                      {"Language", ZIVRA_SHIPPED_LANGUAGE}};
    for (const auto& tree : trees)
        for (const auto& entry : fs::recursive_directory_iterator(tree.second))
            if (entry.is_regular_file() && entry.path().extension() != ".lint")
                write(std::string(tree.first) + "/" + fs::relative(entry.path(), tree.second).string(),
                      testkit::readFile(entry.path().string()));
}

}  // namespace zivratest
