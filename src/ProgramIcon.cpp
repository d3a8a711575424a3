/*
 * Reads each PNG resource into memory, has libpng expand it straight into a QImage's pixel buffer,
 * and gathers the results as the sizes of one icon. A picture that fails to open or decode is left
 * out, so the icon can come back with one size or none.
 */
#include "ProgramIcon.h"

#include "core/ListType.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <png.h>

namespace {

QImage DecodePng(const char* resource)
{
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.constData(), size_t(data.size())))
        return {};
    // BGRA in memory is QImage's ARGB32 on a little-endian machine; ARGB is the same on a big-endian one.
    image.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage decoded(int(image.width), int(image.height), QImage::Format_ARGB32);
    if (decoded.isNull() || !png_image_finish_read(&image, nullptr, decoded.bits(),
                                                   png_int_32(decoded.bytesPerLine()), nullptr)) {
        // When the QImage could not be allocated, the finishing read never ran and libpng still
        // holds its state, which must be released here.
        png_image_free(&image);
        return {};
    }
    return decoded;
}

} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (const char* resource : {kIcon16Resource, kIcon32Resource}) {
        const QImage image = DecodePng(resource);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
