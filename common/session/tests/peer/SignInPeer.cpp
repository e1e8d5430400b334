// A second process that signs in again and again, for the acceptance run that kills it at random
// moments: it takes the settings of its working folder and the environment as the tests set them
// up, and signs the first context in with the accounts of its arguments in turn. Arguments: the
// most sign-ins to make (a bound in case nobody ends it), then "<account> <password>" pairs.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const long most = std::strtol(argv[1], nullptr, 10);
    std::vector<std::pair<std::wstring, std::wstring>> accounts;
    for (int i = 2; i + 1 < argc; i += 2)
        accounts.emplace_back(utf8ToWString(argv[i]), utf8ToWString(argv[i + 1]));
    UserContext* context = UserContextMgr::getInstance()->createUserContext(1);
    UserInfoMgr* account = context != nullptr ? context->getUserInfoMgr() : nullptr;
    if (account == nullptr) return 3;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (long n = 0; n < most && std::chrono::steady_clock::now() < end; ++n) {
        const auto& next = accounts[static_cast<size_t>(n) % accounts.size()];
        account->authen(next.first, next.second, false);
    }
    // Ends without signing out: the session lives on in the next process.
    std::_Exit(0);
}
