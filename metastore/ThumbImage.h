#pragma once
// What the thumbnail cache reads of a downloaded picture: whether its bytes are one of the image
// formats the lists can show, and its size from that format's own header, so that a reply that is
// no picture is never stored and a picture is placed by its true size.
#include <string>

class ThumbImage {
public:
    enum Format { None = 0, Jpeg, Png, Gif, Bmp };

    // The format whose signature the bytes start with; None for anything else.
    static Format formatOf(const std::string& bytes);
    // Width and height from the header of the format (for JPEG the first frame marker); false when
    // the bytes are no image or the header is cut short.
    static bool readSize(const std::string& bytes, int& width, int& height);
    // The placement of the picture in its square box of the given side: "'left,top,right,bottom'"
    // with the quotes, the size clamped to 1 .. box, or the whole box when the size is unknown.
    static std::string placement(const std::string& bytes, int box);
};
