#pragma once
// The hosts' command protocol: one command a line on standard input, one answer line on standard
// output. A command is a verb and arguments separated by blanks; an answer is "ok" or "error"
// followed by key=value fields. Arguments and values are percent-encoded where they hold a blank,
// "%", "=" or a control character (and are UTF-8 otherwise), so a path with blanks is one argument.
//
// The loop reads standard input on a thread of its own and hands each line to the UI thread
// through a hidden window of the host, so a command also runs while a plug-in's modal window runs
// its own message loop (the command then runs inside that loop).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages/WindowTypes.h"

namespace plughosts {

std::string encode(const std::string& value);
std::string encode(const std::wstring& value);
std::string decode(const std::string& text);
std::wstring decodeWide(const std::string& text);

struct Command {
    std::string verb;
    std::vector<std::string> args;  // decoded

    size_t count() const { return args.size(); }
    // The argument at i, or fallback when there are fewer.
    std::string arg(size_t i, const std::string& fallback = std::string()) const;
    std::wstring wide(size_t i, const std::wstring& fallback = std::wstring()) const;
    long long number(size_t i, long long fallback = 0) const;
};

Command parseCommand(const std::string& line);

class Answer {
public:
    static Answer ok() { return Answer(true); }
    static Answer error(const std::string& reason) { return Answer(false).set("reason", reason); }

    Answer& set(const std::string& key, const std::string& value);
    Answer& set(const std::string& key, const std::wstring& value);
    Answer& set(const std::string& key, const char* value) { return set(key, std::string(value)); }
    Answer& set(const std::string& key, long long value) { return set(key, std::to_string(value)); }
    Answer& set(const std::string& key, int value) { return set(key, static_cast<long long>(value)); }
    Answer& set(const std::string& key, unsigned value) { return set(key, static_cast<long long>(value)); }
    Answer& set(const std::string& key, long value) { return set(key, static_cast<long long>(value)); }
    Answer& set(const std::string& key, unsigned long value) {
        return set(key, static_cast<long long>(value));
    }
    Answer& set(const std::string& key, bool value) { return set(key, value ? 1LL : 0LL); }
    // An HRESULT as 0x%08X.
    Answer& hr(const std::string& key, long value);

    bool good() const { return ok_; }
    std::string line() const;

private:
    explicit Answer(bool ok) : ok_(ok) {}
    bool ok_;
    std::vector<std::pair<std::string, std::string>> fields_;
};

// A parsed answer line, for tests.
struct AnswerLine {
    bool ok = false;
    std::vector<std::pair<std::string, std::string>> fields;  // decoded

    std::string operator[](const std::string& key) const;
    bool has(const std::string& key) const;
};
AnswerLine parseAnswer(const std::string& line);

// Runs commands until one asks to end (quit) or standard input ends.
class CommandLoop {
public:
    using Handler = std::function<Answer(const Command& command, bool& quit)>;
    explicit CommandLoop(Handler handler);
    ~CommandLoop();
    CommandLoop(const CommandLoop&) = delete;
    CommandLoop& operator=(const CommandLoop&) = delete;

    // Prints firstLine, then reads and answers commands on the calling (UI) thread's message loop
    // until a handler sets quit or input ends; returns 0.
    int run(const std::string& firstLine);

private:
    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onLine(const std::string& line);

    Handler handler_;
    HWND window_ = nullptr;
    bool quit_ = false;
};

}  // namespace plughosts
