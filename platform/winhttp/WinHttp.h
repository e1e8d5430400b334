#pragma once
// The Windows HTTP client calls: sessions, connections and requests over libcurl, with TLS
// verified against a given authority file, the named proxy, and integrated sign-in answered
// through GSS-API (Negotiate with the user's Kerberos tickets, NTLM through its GSS mechanism).
#include <string>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;
typedef uintptr_t DWORD_PTR;

enum INTERNET_SCHEME { INTERNET_SCHEME_HTTP = 1, INTERNET_SCHEME_HTTPS = 2 };

struct URL_COMPONENTS {
    DWORD dwStructSize;
    LPWSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPWSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPWSTR lpszUserName;
    DWORD dwUserNameLength;
    LPWSTR lpszPassword;
    DWORD dwPasswordLength;
    LPWSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPWSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};
typedef URL_COMPONENTS* LPURL_COMPONENTS;

#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_DEFAULT_PORT 0

#define WINHTTP_ACCESS_TYPE_DEFAULT_PROXY 0
#define WINHTTP_ACCESS_TYPE_NO_PROXY 1
#define WINHTTP_ACCESS_TYPE_NAMED_PROXY 3
#define WINHTTP_NO_PROXY_NAME nullptr
#define WINHTTP_NO_PROXY_BYPASS nullptr
#define WINHTTP_NO_REFERER nullptr
#define WINHTTP_DEFAULT_ACCEPT_TYPES nullptr
#define WINHTTP_NO_ADDITIONAL_HEADERS nullptr
#define WINHTTP_NO_REQUEST_DATA nullptr
#define WINHTTP_NO_HEADER_INDEX nullptr
#define WINHTTP_HEADER_NAME_BY_INDEX nullptr
#define WINHTTP_NO_OUTPUT_BUFFER nullptr

#define WINHTTP_FLAG_SECURE 0x00800000

#define WINHTTP_OPTION_CONNECT_TIMEOUT 3
#define WINHTTP_OPTION_SEND_TIMEOUT 5
#define WINHTTP_OPTION_RECEIVE_TIMEOUT 6
#define WINHTTP_OPTION_AUTOLOGON_POLICY 77
#define WINHTTP_OPTION_SECURE_PROTOCOLS 84
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 0x00000080
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 0x00000200
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 0x00000800
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#define WINHTTP_AUTOLOGON_SECURITY_LEVEL_MEDIUM 0
#define WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW 1
#define WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH 2

#define WINHTTP_AUTH_TARGET_SERVER 0
#define WINHTTP_AUTH_TARGET_PROXY 1
#define WINHTTP_AUTH_SCHEME_BASIC 0x00000001
#define WINHTTP_AUTH_SCHEME_NTLM 0x00000002
#define WINHTTP_AUTH_SCHEME_PASSPORT 0x00000004
#define WINHTTP_AUTH_SCHEME_DIGEST 0x00000008
#define WINHTTP_AUTH_SCHEME_NEGOTIATE 0x00000010

#define WINHTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000
#define WINHTTP_ADDREQ_FLAG_ADD 0x20000000
#define WINHTTP_ADDREQ_FLAG_REPLACE 0x80000000

#define WINHTTP_QUERY_CONTENT_TYPE 1
#define WINHTTP_QUERY_CONTENT_LENGTH 5
#define WINHTTP_QUERY_VERSION 18
#define WINHTTP_QUERY_STATUS_CODE 19
#define WINHTTP_QUERY_STATUS_TEXT 20
#define WINHTTP_QUERY_RAW_HEADERS_CRLF 22
#define WINHTTP_QUERY_LOCATION 33
#define WINHTTP_QUERY_WWW_AUTHENTICATE 40
#define WINHTTP_QUERY_PROXY_AUTHENTICATE 41
#define WINHTTP_QUERY_CUSTOM 65535
#define WINHTTP_QUERY_FLAG_NUMBER 0x20000000

#define ERROR_WINHTTP_TIMEOUT 12002
#define ERROR_WINHTTP_INTERNAL_ERROR 12004
#define ERROR_WINHTTP_INVALID_URL 12005
#define ERROR_WINHTTP_UNRECOGNIZED_SCHEME 12006
#define ERROR_WINHTTP_NAME_NOT_RESOLVED 12007
#define ERROR_WINHTTP_INVALID_OPTION 12009
#define ERROR_WINHTTP_INCORRECT_HANDLE_TYPE 12018
#define ERROR_WINHTTP_INCORRECT_HANDLE_STATE 12019
#define ERROR_WINHTTP_CANNOT_CONNECT 12029
#define ERROR_WINHTTP_CONNECTION_ERROR 12030
#define ERROR_WINHTTP_RESEND_REQUEST 12032
#define ERROR_WINHTTP_HEADER_NOT_FOUND 12150
#define ERROR_WINHTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_WINHTTP_HEADER_ALREADY_EXISTS 12155
#define ERROR_WINHTTP_SECURE_FAILURE 12175

// A URL's parts. A part whose pointer is null and whose length is not 0 is pointed into the text;
// one with a buffer gets a copy (its length the buffer's room in characters, then the length
// copied). The structure size must be 60 (the size callers of the 32-bit layout pass) or sizeof.
// 12006 for a scheme other than http and https, 12005 for text that is no URL.
ZPLAT_API BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components);

// A session: its agent, the proxy ("host:port", only with WINHTTP_ACCESS_TYPE_NAMED_PROXY; the
// other types go directly) and the allowed TLS versions.
ZPLAT_API HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
// Session: WINHTTP_OPTION_SECURE_PROTOCOLS and the time-outs. Request: those, and
// WINHTTP_OPTION_AUTOLOGON_POLICY (LOW lets the request answer integrated sign-in challenges).
// 12009 for any other option, 87 for a buffer that is not a DWORD.
ZPLAT_API BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length);
ZPLAT_API HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, DWORD reserved);
ZPLAT_API HINTERNET WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                                       LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags);
// Proxy credentials go with the strongest scheme the proxy offers. Server credentials: Basic only
// over TLS (87 on plain http), NTLM with the given account; both only ever to this request's host.
ZPLAT_API BOOL WinHttpSetCredentials(HINTERNET request, DWORD authTargets, DWORD authScheme, LPCWSTR userName,
                                     LPCWSTR password, LPVOID reserved);
// Lines "Name: value" ended by CRLF (length -1: up to the closing zero). A name that is no token
// or a value with a line break is refused (87), so no caller can add a header by accident.
ZPLAT_API BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength, DWORD modifiers);
// Sends the request and takes in the whole reply, so that it can be read to its last byte however
// it arrives. Redirects are not followed: the 3xx reply is the reply. Integrated sign-in: after a
// 401 offering Negotiate or NTLM on a request whose autologon policy is LOW, the next send
// answers the challenge (as many rounds as the mechanism needs) with the user's own credentials,
// to the request's host only; Basic is never answered with them.
ZPLAT_API BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                                  DWORD optionalLength, DWORD totalLength, DWORD_PTR context);
// 12032 when the connection ended before any byte of the reply (the request may be sent again as
// it is); 12030 when it ended within the reply; 12152 for a reply that is not HTTP.
ZPLAT_API BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
// Sizes are in bytes (of wchar_t for texts, with the closing zero); 122 with the size needed
// when the buffer is missing or too small.
ZPLAT_API BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer,
                                   LPDWORD bufferLength, LPDWORD index);
// The schemes of the 401 or 407 reply (supported may be 0 when none is known here).
ZPLAT_API BOOL WinHttpQueryAuthSchemes(HINTERNET request, LPDWORD supportedSchemes, LPDWORD firstScheme,
                                       LPDWORD authTarget);
// Every byte of the reply not read yet.
ZPLAT_API BOOL WinHttpQueryDataAvailable(HINTERNET request, LPDWORD bytesAvailable);
ZPLAT_API BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
ZPLAT_API BOOL WinHttpCloseHandle(HINTERNET handle);

namespace zplat {

// The certificate authority file (the settings' CAPath) that TLS of the session's requests is
// verified against; without it the system's authorities apply. Verification is never switched off.
ZPLAT_API BOOL winHttpSetCaFile(HINTERNET session, const std::wstring& caFile);

}  // namespace zplat
