#pragma once
// The lines that the logging facade of the test's deliverable writes while the object lives.
// Header only: it sets up whichever copy of the facade the test links.
#include <string>

#include "common/foundation/CLogAssist.h"
#include "tools/testkit/TempDir.h"

namespace testkit {

class LogCapture {
public:
    LogCapture() {
        writeFile(dir_.sub("log4cpp.conf"),
                  "log4cpp.rootCategory=DEBUG, file\n"
                  "log4cpp.appender.file=FileAppender\n"
                  "log4cpp.appender.file.fileName=placeholder.log\n"
                  "log4cpp.appender.file.layout=PatternLayout\n"
                  "log4cpp.appender.file.layout.ConversionPattern=%m%n\n");
        CLogAssist::InitFileLog(dir_.sub("log4cpp.conf"), CLogAssist::OUTPUT_FILE, dir_.sub("capture.log"));
    }
    ~LogCapture() { CLogAssist::UnInitFileLog(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return readFile(dir_.sub("capture.log")); }

private:
    TempDir dir_;
};

}  // namespace testkit
