#pragma once
// Small pictures of the image files in the program's lists, 72 by 72 (large) or 32 by 32 pixels
// (small). A list row asks for a node's thumbnail: when it is on disk the answer is the image
// attribute text for the UI toolkit, else the request is queued, a worker thread downloads it and
// notification 222 tells the windows, upon which the row asks again. Thumbnails stay on disk from
// one run to the next.
#include <cstdint>
#include <memory>
#include <string>

#include "common/session/NotifyNumbers.h"
#include "metastore/MetastoreExport.h"

class METASTORE_API ThumbMgr {
public:
    ThumbMgr();
    ThumbMgr(const ThumbMgr& other);
    ThumbMgr& operator=(const ThumbMgr& other);
    virtual ~ThumbMgr();

    // The process-wide instance, made on the first call for the signed-in user (the default
    // context); made only after sign-in.
    static ThumbMgr* getInstance();
    // Ends the process-wide instance (waiting for its worker), so that the next getInstance makes
    // one for the user signed in then: for a session that ends before the process does.
    static void releaseInstance();

    // Fetches one thumbnail into the thumb folder and records it; 0 or the code of the failed step.
    virtual int download(int64_t ownerId, int64_t nodeId, bool large) = 0;
    // The image attribute text of the thumbnail, or empty (the thumbnail is then queued).
    virtual std::wstring getThumbPath(int64_t ownerId, int64_t nodeId, bool large) = 0;
    // The image attribute text of a request key, or empty when it is not recorded.
    virtual std::string getShowPath(std::string key) = 0;
    // The body of the worker thread.
    virtual void getThumbPathAsync() = 0;

private:
    friend class ThumbMgrImpl;
    static std::unique_ptr<ThumbMgr> instance_;
};
