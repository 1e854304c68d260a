// Feeds a byte stream to the classroom link's frame reader the way TCP
// delivers it: the first byte seeds the read sizes, the rest is the stream;
// frames are read one after the other until one fails or the stream ends.
#include "core/logging.h"
#include "home/primaryclass/zorvmsg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every frame writes a log line; the fuzzer needs none of them.
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned seed = data[0];
    const char *stream = reinterpret_cast<const char *>(data + 1);
    const long length = long(size - 1);
    long at = 0;
    const zorv::ZorvReadFunc read = [&](char *out, long wanted) -> long {
        if (at >= length)
            return 0;
        seed = seed * 1103515245u + 12345u;
        const long cut = qMin(qMin(wanted, length - at), 1 + long((seed >> 16) % 64));
        std::memcpy(out, stream + at, size_t(cut));
        at += cut;
        return cut;
    };
    for (;;) {
        ZORVMSG msg;
        if (!zorv::readZorvFrame(read, msg))
            break;
        // What a frame claims stays inside what was read.
        if (msg.payloadLen < 8 || msg.payloadLen > zorv::kZorvPayloadMaxBytes || msg.actionLen < 0 || msg.msgLen < 0
            || 8 + msg.actionLen + msg.msgLen != msg.payloadLen || std::strlen(msg.action) > 49
            || std::strlen(msg.msg) > 499 || !msg.raw || std::memcmp(msg.raw, "ZORV", 4) != 0)
            __builtin_trap();
        const ZORVMSG copy(msg);
        if (copy.raw)
            __builtin_trap();
    }
    return 0;
}
