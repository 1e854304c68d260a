#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One record of the local TCP link: two 8-bit text fields, each a C string
// of at most its field's size (a field without a NUL byte ends at its end).
// No length prefix, no other framing.
struct H5CourseTag
{
    static constexpr int kTitleSize = 100;
    static constexpr int kTextSize = 256;
    static constexpr int kRecordSize = kTitleSize + kTextSize;

    char title[kTitleSize] = {};
    char text[kTextSize] = {};

    // The first kRecordSize bytes of `bytes` (the rest zero when shorter).
    static H5CourseTag fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;

    QString titleText() const;
    QString textText() const;
};

static_assert(sizeof(H5CourseTag) == H5CourseTag::kRecordSize, "the record is sent as raw bytes");

Q_DECLARE_METATYPE(H5CourseTag)
