#pragma once
// The QR image of a QR-code sign-in: a bitmap file the login window's skin shows as a background.
#include <string>

namespace Vessa {

// Encodes the text as a QR code (the smallest version, error correction H, 8-bit mode, case kept)
// and writes it to the file (ANSI path) as a top-down 24-bit bitmap, 8 x 8 pixels per module,
// black on white, readable by its owner alone. False when no code results or the image cannot be
// made or written.
bool writeQrBitmap(const std::string& text, const std::string& path);

}  // namespace Vessa
