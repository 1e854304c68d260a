/*
 * Parses frames of the classroom link and manages the record that holds one. readZorvFrame reads
 * the 8-byte header and checks the magic and N, then reads the payload and checks A and M against
 * N before it fills a ZORVMSG. The ZORVMSG's `raw` then owns the whole frame buffer. Copying or
 * assigning a record leaves `raw` with its first owner. loggableLinkMessage masks the token before
 * logging, and classLinkKey supplies the text the handshake expects.
 */
#include "home/primaryclass/zorvmsg.h"

#include "core/logging.h"
#include "core/settingskeys.h"

#include <QSettings>

#include <cstring>
#include <memory>

ZORVMSG_TAG::ZORVMSG_TAG()
{
    // Zeroing the whole object makes every length zero, both texts empty strings and `raw` null,
    // which releaseRaw and the destructor rely on.
    std::memset(static_cast<void *>(this), 0, sizeof(*this));
}

ZORVMSG_TAG::ZORVMSG_TAG(const ZORVMSG_TAG &other)
{
    std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(*this));
    // Only the source keeps the buffer; the copy carries the fields without it.
    raw = nullptr;
}

ZORVMSG_TAG &ZORVMSG_TAG::operator=(const ZORVMSG_TAG &other)
{
    // Self-assignment is skipped because releaseRaw would free the buffer before copying the
    // now-null pointer onto itself.
    if (this != &other) {
        releaseRaw();
        std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(*this));
        raw = nullptr;
    }
    return *this;
}

ZORVMSG_TAG::~ZORVMSG_TAG()
{
    releaseRaw();
}

void ZORVMSG_TAG::releaseRaw()
{
    delete[] raw;
    raw = nullptr;
}

namespace zorv {

namespace {

int32_t readBigEndian32(const unsigned char *bytes)
{
    const uint32_t value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8)
                           | uint32_t(bytes[3]);
    // A top byte of 0x80 or more gives a negative value, which every caller's range check rejects.
    return int32_t(value);
}

// Reads exactly `size` bytes; returns how many arrived before the peer
// closed or the read failed.
long readAll(const ZorvReadFunc &read, char *data, long size)
{
    long done = 0;
    while (done < size) {
        const long got = read(data + done, size - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

bool readZorvFrame(const ZorvReadFunc &read, ZORVMSG &msg)
{
    // The header may come in several segments: it is read until complete.
    unsigned char header[kZorvHeaderBytes];
    const long headerGot = readAll(read, reinterpret_cast<char *>(header), kZorvHeaderBytes);
    ZLOG << "recv data from client.";
    if (headerGot != kZorvHeaderBytes) {
        ZLOG << " recv data error";
        return false;
    }
    if (std::memcmp(header, "ZORV", 4) != 0) {
        ZLOG << "header error";
        return false;
    }
    const int32_t payloadLen = readBigEndian32(header + 4);
    // N comes from the peer: it is checked before anything is allocated for it.
    if (payloadLen < kZorvHeaderBytes || payloadLen > kZorvPayloadMaxBytes) {
        ZLOG << "get msg len error";
        return false;
    }

    std::unique_ptr<unsigned char[]> raw(new unsigned char[size_t(payloadLen) + kZorvHeaderBytes]);
    std::memcpy(raw.get(), header, kZorvHeaderBytes);
    unsigned char *payload = raw.get() + kZorvHeaderBytes;
    const long payloadGot = readAll(read, reinterpret_cast<char *>(payload), payloadLen);
    if (payloadGot != payloadLen) {
        ZLOG << "recv len error! -- payload_len{" << payloadLen << "} -- ret{" << int(payloadGot) << "}";
        return false;
    }

    // A and M must fit the payload exactly; nothing is read outside it.
    const int32_t actionLen = readBigEndian32(payload);
    // A is bounded by N - 8 so that the 4-byte M field at payload + 4 + A stays inside the
    // payload: with N = 20, A may be at most 12, and M's field then covers bytes 16 to 19.
    if (actionLen < 0 || actionLen > payloadLen - kZorvHeaderBytes) {
        ZLOG << "get msg len error";
        return false;
    }
    const int32_t msgLen = readBigEndian32(payload + 4 + actionLen);
    // The sum is taken in 64 bits so huge A and M cannot wrap; with N = 20 and A = 9
    // ("check_key"), M must be exactly 3.
    if (msgLen < 0 || int64_t(kZorvHeaderBytes) + actionLen + msgLen != payloadLen) {
        ZLOG << "get msg len error";
        return false;
    }

    // Nothing in `msg` changes until every check has passed, so a failed read leaves a reused
    // record as it was.
    msg.releaseRaw();
    std::memcpy(msg.magic, header, 4);
    msg.payloadLen = payloadLen;
    msg.actionLen = actionLen;
    msg.msgLen = msgLen;
    // The texts are cut so the terminator fits: a 60-byte action keeps 49 bytes plus '\0' in its
    // 50-byte array, while actionLen still holds 60.
    const int actionKept = qMin(int(actionLen), kZorvActionMaxBytes);
    std::memcpy(msg.action, payload + 4, size_t(actionKept));
    msg.action[actionKept] = '\0';
    const int msgKept = qMin(int(msgLen), kZorvMsgMaxBytes);
    std::memcpy(msg.msg, payload + 8 + actionLen, size_t(msgKept));
    msg.msg[msgKept] = '\0';
    msg.raw = raw.release();

    // The identity text of "check_key" stays out of the log.
    if (std::strcmp(msg.action, kCheckKeyAction) != 0) {
        const QString action = QString::fromUtf8(msg.action);
        ZLOG << "GET MSG ACTION:{" << action << "} -- MSG:{"
             << loggableLinkMessage(action, QString::fromUtf8(msg.msg)) << "}";
    }
    return true;
}

QString loggableLinkMessage(const QString &action, const QString &message)
{
    if (action != QLatin1String(kClassCmdAction))
        return message;
    // Everything from the separator on is kept, so only the first field is masked: "tok***&***x"
    // logs as "******&***x"; without a separator the whole message becomes "***".
    const int separator = message.indexOf(kClassCmdSeparator);
    return separator < 0 ? QStringLiteral("***") : QStringLiteral("***") + message.mid(separator);
}

QString classLinkKey()
{
    // The key is read from the settings file on each call, and serve calls this once per run, so a
    // changed key applies from the next run.
    const QSettings settings(settingsFilePath(), QSettings::IniFormat);
    const QString key = settings.value(SettingsKey::kClassKey).toString();
    return key.isEmpty() ? SettingsKey::kDefaultClassKey : key;
}

} // namespace zorv
