/*
 * Converts between path bytes and Qt strings through QFile's name encoding, and percent-encodes
 * raw bytes, slashes excepted, into file URLs.
 */
#include "platform/PathEncoding.h"

#include <QFile>

QString FromPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromRawData(path.data(), qsizetype(path.size())));
}

std::string ToPath(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

QUrl FileUrl(const std::string& path)
{
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"),
                             QUrl::StrictMode);
}
