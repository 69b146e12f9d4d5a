/*
 * Turns the embedded PNG files into images by looking up the bytes by name and passing them to
 * DecodePng. A failed picture does not stop the others, so callers can receive null images.
 */
#include "ui/pictures.h"

#include <QPixmap>

#include "ui/png_image.h"

namespace alinor {

namespace {

QImage Decode(std::string_view fileName) {
    return DecodePng(BuiltinPicture(fileName));
}

// Gathers the sizes into one icon, from which Qt picks the best fit. Sizes that fail are skipped,
// and if all fail the icon is null. QPixmap needs a running QGuiApplication, so DecodePictures
// must be called after it is created.
QIcon DecodeAppIcon() {
    QIcon icon;
    for (std::string_view name : {"app_icon_16.png", "app_icon_24.png", "app_icon_32.png",
                                  "app_icon_48.png", "app_icon_128.png"}) {
        QImage image = Decode(name);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

Pictures DecodePictures() {
    Pictures pictures;
    pictures.CancelIcon = Decode("cancel_icon.png");
    pictures.FolderIcon = Decode("folder_icon.png");
    pictures.FolderRowIcon = Decode("folder_row_icon.png");
    pictures.FileIcon = Decode("file_icon.png");
    pictures.FileRowIcon = Decode("file_row_icon.png");
    pictures.OptionsIcon = Decode("options_icon.png");
    pictures.StartIcon = Decode("start_icon.png");
    pictures.QueueIcon = Decode("queue_icon.png");
    pictures.ProcessingIcon = Decode("processing_icon.png");
    pictures.AppIcon = DecodeAppIcon();
    return pictures;
}

} // namespace alinor
