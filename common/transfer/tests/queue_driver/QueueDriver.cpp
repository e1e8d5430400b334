// The tests' driver: signs in and runs one transfer manager on the user-data folder of the test
// that started it (the drives, folders and settings of that test reach it through the
// environment) until its queue is empty, so that a test can kill it at any moment and start it
// again. It prints "running" once the transfers are on and "empty" when nothing is left.
//
//   transfer_queue_driver <install folder (Windows path)> <login name> [chunk bytes] [pause ms]
//
// Built with the real transmitters (transfer_cloud_queue_driver) the last two arguments are the
// part and block sizes instead:
//
//   transfer_cloud_queue_driver <install folder> <login name> [min part size] [big file size]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/IWorkModeChangeNotify.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#ifndef ZIVRA_REAL_TRANSMITTERS
#include "common/transfer/tests/TransferTestSupport.h"
#endif
#include "cloudwire/model/Configure.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr int64_t kMainWindow = 0x7a11;

int fail(const char* what, int code) {
    std::fprintf(stderr, "transfer_queue_driver: %s (%d)\n", what, code);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: transfer_queue_driver <install folder> <login name> [chunk] [pause ms]", 0);
#ifndef ZIVRA_REAL_TRANSMITTERS
    if (argc > 3) transfertest::Transmitters::chunk = std::atoi(argv[3]);
    if (argc > 4) transfertest::Transmitters::pauseMs = std::atoi(argv[4]);
#endif
    if (!SetCurrentDirectoryW(utf8ToWString(argv[1]).c_str())) return fail("no install folder", 0);
    UserContextMgr* registry = UserContextMgr::getInstance();
    UserContext* context = registry ? registry->createUserContext(kMainWindow) : nullptr;
    if (!context) return fail("no context", 0);
    sessiontest::TestUserInfoMgr* account = sessiontest::testAccountOf(context);
    if (!account) return fail("no account manager", 0);
    const std::string login = argv[2];
    int code = account->signIn(login, login + "-pass");
    if (code != 0) return fail("sign-in failed", code);
    context->getConfigureMgr()->load();
#ifdef ZIVRA_REAL_TRANSMITTERS
    if (Configure* settings = context->getConfigureMgr()->getConfigure()) {
        if (argc > 3) settings->MinPartSize = std::atoll(argv[3]);
        if (argc > 4) settings->BigFileSize = std::atoll(argv[4]);
        if (argc > 3) settings->MaxPartSize = 4 * settings->MinPartSize;
    }
#endif
    AsyncTaskMgr* transfers = context->getAsyncTaskMgr();
    if (!transfers) return fail("no transfer manager", 0);
    code = transfers->init();
    if (code != 0) return fail("init failed", code);
    IWorkModeChangeNotify* modes = dynamic_cast<IWorkModeChangeNotify*>(transfers);
    code = modes ? modes->changeWorkMode(0) : -1;
    if (code != 0) return fail("online failed", code);
    std::printf("running\n");
    std::fflush(stdout);
    const int normal = TTT_UPLOAD | TTT_DOWNLOAD | TTT_OUTLOOK_UPLOAD | TTT_OFFICE_UPLOAD;
    while (transfers->getTasksCount(normal) + transfers->getTasksCount(TTT_BACKUP_UPLOAD) > 0) Sleep(20);
    std::printf("empty\n");
    std::fflush(stdout);
    modes->changeWorkMode(1);
    UserContextMgr::releaseInstance();
    return 0;
}
