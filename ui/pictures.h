#pragma once
// The pictures built into the program, decoded once at start-up.

#include <string_view>

#include <QIcon>
#include <QImage>

namespace alinor {

// The bytes of an embedded picture by its file name ("cancel_icon.png").
std::string_view BuiltinPicture(std::string_view fileName);

struct Pictures {
    QImage CancelIcon;
    QImage FolderIcon;
    QImage FolderRowIcon;
    QImage FileIcon;
    QImage FileRowIcon;
    QImage OptionsIcon;
    QImage StartIcon;
    QImage QueueIcon;
    QImage ProcessingIcon;
    QIcon AppIcon; // 16, 24, 32, 48 and 128 pixels
};

// Decodes the nine pictures in their fixed order, then the program icon.
// A picture that cannot be decoded stays a null image.
Pictures DecodePictures();

} // namespace alinor
