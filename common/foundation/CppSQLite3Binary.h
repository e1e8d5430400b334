#pragma once
// Bytes kept in text columns: an encoding without zero bytes and single quotes. Stored databases
// hold blobs in this form, so it must never change.
#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CppSQLite3Binary {
public:
    CppSQLite3Binary();
    CppSQLite3Binary(const CppSQLite3Binary& other);
    CppSQLite3Binary& operator=(const CppSQLite3Binary& other);
    ~CppSQLite3Binary();

    void setBinary(const unsigned char* bytes, int length);
    void setEncoded(const unsigned char* text);
    const unsigned char* getEncoded();
    const unsigned char* getBinary();
    int getBinaryLength();
    // A writable buffer for length raw bytes (with room for their encoded form).
    unsigned char* allocBuffer(int length);
    void clear();

    // The codec itself: encodedBinary needs room for encodedSize(length) bytes. decodeBinary may work
    // in place and returns the decoded length, or -1 for malformed text.
    static int encodedSize(int length);
    static int encodeBinary(const unsigned char* in, int length, unsigned char* out);
    static int decodeBinary(const unsigned char* in, unsigned char* out);

private:
    void copyFrom(const CppSQLite3Binary& other);

    unsigned char* buffer_;
    int binaryLength_;
    int bufferLength_;
    int encodedLength_;
    bool encoded_;
};
