/*
 * Sends JSON requests through one reused libcurl handle and hands back the status and the body
 * text. A caller sets base, ca and token once, builds bodies with compact, passes them to call and
 * reads the answer with parse. Between calls only those strings and the handle's live connections
 * carry over, since every request option is set afresh. Nothing here locks, so one client serves
 * one thread at a time.
 */
#pragma once
// What the acceptance runs of the test cloud share: a client on one kept-alive connection and
// the JSON helpers of their requests.
#include <curl/curl.h>
#include <json/json.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

namespace testcloud {

inline std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

// The reply as JSON; null when it is not JSON.
inline Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string e;
    r->parse(text.data(), text.data() + text.size(), &v, &e);
    return v;
}

inline std::string sha1Hex(const std::string& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_sha1(), nullptr);
    static const char d[] = "0123456789abcdef";
    std::string s;
    // Runs to n, as the buffer has room for the longest digest while SHA-1 fills 20 bytes. The
    // high half goes first: 0xAF gives "af", and the whole digest 40 characters.
    for (unsigned i = 0; i < n; ++i) {
        s += d[out[i] >> 4];
        s += d[out[i] & 15];
    }
    return s;
}

// One client: a connection kept alive across its requests.
struct Client {
    // Owned here and freed in the destructor; a copy would free the same handle twice, so copying
    // is deleted.
    CURL* curl = curl_easy_init();
    std::string base, ca, token;
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { curl_easy_cleanup(curl); }

    // The status, or the negated libcurl code when no reply came; scripted tells whether the
    // reply carried the "x-scripted" header.
    long call(const std::string& method, const std::string& pathOrUrl, const std::string& body, std::string& reply,
              bool& scripted) {
        reply.clear();
        scripted = false;
        std::string url = pathOrUrl.rfind("http", 0) == 0 ? pathOrUrl : base + pathOrUrl;
        // Drops the last call's options, whose pointers may be stale by now, but keeps the open
        // connection for reuse.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // libcurl does not copy the body, so it must outlive the transfer. The explicit size lets
        // zero bytes through.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        struct curl_slist* list = nullptr;
        if (!token.empty()) list = curl_slist_append(list, ("Authorization: " + token).c_str());
        list = curl_slist_append(list, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &scripted);
        CURLcode rc = curl_easy_perform(curl);
        curl_slist_free_all(list);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A transfer that breaks off after the status line still counts as failed: error 7 comes
        // back as -7, whatever status was read.
        return rc == CURLE_OK ? status : -static_cast<long>(rc);
    }

    long call(const std::string& method, const std::string& pathOrUrl, const std::string& body, std::string& reply) {
        bool scripted = false;
        return call(method, pathOrUrl, body, reply, scripted);
    }

private:
    static size_t collect(char* data, size_t size, size_t n, void* target) {
        // Called once per chunk, hence the append; returning a smaller number would abort the
        // transfer.
        static_cast<std::string*>(target)->append(data, size * n);
        return size * n;
    }
    static size_t header(char* data, size_t size, size_t n, void* flag) {
        std::string line(data, size * n);
        if (line.rfind("x-scripted:", 0) == 0) *static_cast<bool*>(flag) = true;
        return size * n;
    }
};

}  // namespace testcloud
