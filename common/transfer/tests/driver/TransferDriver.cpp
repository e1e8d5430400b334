// A second program of the transfer tests: signs alice in on the test cloud, opens the resume-data
// table and runs one transfer task for one item, so that a test can kill it with kill -9 and start
// it again. The test's environment (drives, settings, registry) is inherited.
//
//   transfer_driver <upload|download> <table file> <group id> <source> <parent> <name> <size>
//                   <min part size> <big file size>
//
// Prints "signed in", then "result <code> <message>" at the end; exits 0 when the task succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "common/transfer/TransTask.h"
#include "common/transfer_tables/TransDataTable.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

int main(int argc, char** argv) {
    if (argc != 10) {
        std::fprintf(stderr, "usage: transfer_driver <upload|download> <table> <group> <source> <parent> <name> "
                             "<size> <min part> <big file>\n");
        return 2;
    }
    const std::string kind = argv[1];
    auto wide = [](const char* text) { return zplat::utf8ToWide(text); };
    SetCurrentDirectoryW(L"C:\\install");
    UserContextMgr* registry = UserContextMgr::getInstance();
    UserContext* context = registry ? registry->createUserContext(sessiontest::kMainWindow) : nullptr;
    sessiontest::TestUserInfoMgr* account = context ? sessiontest::testAccountOf(context) : nullptr;
    if (account == nullptr || account->signIn("alice", "alice-pass") != 0) {
        std::printf("result -1 sign-in failed\n");
        return 3;
    }
    ConfigureMgr* configure = context->getConfigureMgr();
    configure->load();
    Configure* settings = configure->getConfigure();
    settings->MinPartSize = std::atoll(argv[8]);
    settings->BigFileSize = std::atoll(argv[9]);
    std::printf("signed in\n");
    std::fflush(stdout);

    TransDataTable table(context, wide(argv[2]));
    if (table.create(2) != 0) {
        std::printf("result -1 table\n");
        return 3;
    }
    auto root = std::make_shared<st_AsyncTransRootNode>();
    root->groupId = wide(argv[3]);
    root->type = kind == "upload" ? TTT_UPLOAD : TTT_DOWNLOAD;
    root->fileType = 1;
    root->userId = sessiontest::kAlice;
    root->userType = 1;
    auto item = std::make_shared<st_AsyncTransDetailNode>();
    item->source = wide(argv[4]);
    item->parent = wide(argv[5]);
    item->name = wide(argv[6]);
    item->size = std::atoll(argv[7]);
    item->fileType = 1;
    item->root = root;
    std::list<std::shared_ptr<ITransmitNotify>> notifies;
    boost::shared_ptr<CQorvTask> task(
        TransTask::create(context, item, &table, notifies, boost::shared_ptr<CQorvNotify>()));
    task->doTask();
    const int code = task->GetErrorCode();
    std::printf("result %d %s\n", code, task->GetErrorMessage().c_str());
    std::fflush(stdout);
    UserContextMgr::releaseInstance();
    return code == 0 ? 0 : 1;
}
