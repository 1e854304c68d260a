/*
 * Converts the fixed 356-byte record to and from raw bytes and reads its two fields as local 8-bit
 * text.
 */
#include "services/h5coursetag.h"

#include <cstring>

H5CourseTag H5CourseTag::fromBytes(const QByteArray &bytes)
{
    H5CourseTag tag;
    const int size = qMin(int(bytes.size()), kRecordSize);
    // Copies at most kRecordSize bytes; shorter input keeps the zeroed remainder, longer input is
    // cut.
    std::memcpy(&tag, bytes.constData(), size_t(size));
    return tag;
}

QByteArray H5CourseTag::toBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(this), kRecordSize);
}

QString H5CourseTag::titleText() const
{
    // Stops at the first NUL or at the field's end, so an unterminated 100-byte title reads all
    // 100.
    return QString::fromLocal8Bit(title, int(qstrnlen(title, kTitleSize)));
}

QString H5CourseTag::textText() const
{
    return QString::fromLocal8Bit(text, int(qstrnlen(text, kTextSize)));
}
