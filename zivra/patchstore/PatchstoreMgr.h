#pragma once
// The main program's store of local patch data. Its data carry a version in a file of the signed-
// in user's data folder; data of an older version are brought up to the current one by
// runUpgrade, which the main window runs on a worker thread after the sign-in.
//
// Test switch: the environment variable ZIVRA_PATCHSTORE_TEST set to "fail" makes every upgrade
// fail and leave the data as they were; set to "slow" makes each upgrade wait until the named
// event "ZivraPatchstoreGate" is signalled (at most ten minutes) before it works, so tests decide
// when it ends; "slow-fail" waits so and then fails.
class UserContext;

class PatchstoreMgr {
public:
    // The one object of the process, made for the context on the first call (later calls give it
    // again whatever they pass); null without a context.
    static PatchstoreMgr* getInstance(UserContext* userContext);
    // Deletes the object; the next getInstance makes a new one.
    static void release();

    virtual ~PatchstoreMgr() = default;
    // Whether the user's data are of an older version than this program's. Data without a version
    // file are new: the file is written with the current version and nothing needs an upgrade.
    virtual bool needsUpgrade() = 0;
    // Brings the data to the current version; true when they are now of it.
    virtual bool runUpgrade() = 0;
};

namespace patchstore {

// The version of the data this program works on.
const int kDataVersion = 2;
// The version file below the user's data folder.
extern const wchar_t* const kVersionFileName;

}  // namespace patchstore
