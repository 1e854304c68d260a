// Feeds a byte stream, cut at arbitrary points, to the local link's record
// reader the way TCP delivers it: the first byte seeds the cut sizes, the
// rest is the stream; whole records are read as they complete.
#include "services/h5coursetag.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned seed = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QByteArray pending;
    int at = 0;
    while (at < stream.size()) {
        seed = seed * 1103515245u + 12345u;
        const int cut = 1 + int((seed >> 16) % 512);
        pending += stream.mid(at, cut);
        at += cut;
        while (pending.size() >= H5CourseTag::kRecordSize) {
            const H5CourseTag tag = H5CourseTag::fromBytes(pending.left(H5CourseTag::kRecordSize));
            pending.remove(0, H5CourseTag::kRecordSize);
            if (tag.toBytes().size() != H5CourseTag::kRecordSize)
                __builtin_trap();
            (void)tag.titleText().size();
            (void)tag.textText().size();
        }
    }
    // A short tail is read as a record padded with zeros.
    (void)H5CourseTag::fromBytes(pending).textText();
    return 0;
}
