// The update prompt's stand-in: records its calls and answers as the shell script says.
#include "zivra/shell/UpgradeMgr.h"
#include "zivra/testkit/fakes/ShellFakes.h"

namespace Vessa {

namespace {

class StandInUpgrade : public UpgradeMgr {
public:
    int checkAndShow() override {
        zivratest::recordCall("UpgradeMgr::checkAndShow");
        return zivratest::shellScript().checkAnswer;
    }
    int showPrompt() override {
        zivratest::recordCall("UpgradeMgr::showPrompt");
        return zivratest::shellScript().promptAnswer;
    }
};

}  // namespace

UpgradeMgr* UpgradeMgr::getInstance(UserContext*, HWND, UpdateInfoNew*) {
    static StandInUpgrade prompt;
    return &prompt;
}

}  // namespace Vessa
