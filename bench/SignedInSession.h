#pragma once
// The signed-in session a page benchmark times its page in: one per program, of the program's own
// Session class (start() signs in and fills the server, false where it could not; end() tears it
// down), made on the first benchmark's use and ended once the goals are printed.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"

namespace benchsupport {

// The program's session, started on its first use; null where it could not start.
template <class Session>
Session* signedInSession() {
    static Session* const session = [] {
        auto* made = new Session();
        if (!made->start()) {
            delete made;
            return static_cast<Session*>(nullptr);
        }
        return made;
    }();
    return session;
}

// The session for a benchmark, or null with the benchmark skipped for want of it, saying why.
template <class Session>
Session* sessionOrSkip(benchmark::State& state, const char* why = "no signed-in session") {
    Session* session = signedInSession<Session>();
    if (session == nullptr) state.SkipWithError(why);
    return session;
}

// Runs the program's benchmarks through runWithRatios, then ends the session.
template <class Session, class PrintGoals>
int runSignedIn(int argc, char** argv, PrintGoals printGoals) {
    const int code = runWithRatios(argc, argv, printGoals);
    if (Session* session = signedInSession<Session>()) session->end();
    return code;
}

}  // namespace benchsupport
