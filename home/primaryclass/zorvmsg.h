#pragma once

#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// The classroom link: one TCP connection on loopback between the client (the
// server) and the classroom program. Every frame, in both directions, is
//   "ZORV", N, A, action, M, message
// with N, A and M 32-bit big-endian and N = 8 + A + M.

// One message of the link. A new record is all zero. It owns `raw` and frees
// it with itself; a copy (queued signals copy it through the meta type) takes
// every field except `raw`, which stays null in the copy, so a buffer is never
// freed twice.
typedef struct ZORVMSG_TAG
{
    ZORVMSG_TAG();
    ZORVMSG_TAG(const ZORVMSG_TAG &other);
    ZORVMSG_TAG &operator=(const ZORVMSG_TAG &other);
    ~ZORVMSG_TAG();

    // Frees `raw` and makes it null.
    void releaseRaw();

    char magic[4];
    int32_t payloadLen;
    int32_t actionLen;
    int32_t msgLen;
    int32_t frameLen;
    int32_t firstLen;
    char action[50];
    char msg[500];
    unsigned char *raw;
} ZORVMSG;

Q_DECLARE_METATYPE(ZORVMSG)

// The link's shared state, made by the server and shared with the sender.
// Descriptors are -1 while they are not open. Flags and descriptors are read
// and written by the GUI, server and sender threads without a lock; the two
// locks only order the closing of descriptors against their use:
// - `socketLock` is held to publish, wake (shutdown) or close a descriptor,
//   never across a blocking call;
// - `sendLock` is held by a message being sent; the client descriptor is
//   closed only under it, so a send never reaches a closed (and perhaps reused)
//   descriptor.
typedef struct ZORVStreamContext
{
    std::atomic<int> listenSocket{-1};
    std::atomic<int> clientSocket{-1};
    std::atomic<int> running{0};
    std::atomic<int> keyChecked{0};
    std::atomic<int> connectionActive{0};
    std::mutex socketLock;
    std::mutex sendLock;
} ZORVStreamContext, *PZORVStreamContext;

// The server's receive callback, called on the server thread with every
// message that passed the handshake. The record is released when it returns.
typedef void (*SocketCbFunc)(ZORVMSG *msg);

namespace zorv {

// Limits of a frame.
constexpr int kZorvHeaderBytes = 8;
constexpr int kZorvActionMaxBytes = 49;
constexpr int kZorvMsgMaxBytes = 499;
// Larger payloads are refused before anything is allocated for them: the link
// carries short commands, and N comes from the peer.
constexpr int kZorvPayloadMaxBytes = 1024 * 1024;

// The action of the first frame of every connection.
inline const char kCheckKeyAction[] = "check_key";
// The client's answer to it, whose first field is the login token.
inline const char kClassCmdAction[] = "primaryclassCmd";
inline const QString kClassCmdSeparator = QStringLiteral("***&***");

// Reads at most `size` bytes into `data`; returns the count read, 0 when the
// peer closed, a negative number on failure (like recv).
using ZorvReadFunc = std::function<long(char *data, long size)>;

// Reads one frame through `read` into `msg`. On success `msg` holds N, A, M,
// the action and message cut to 49 and 499 bytes, and `raw` the whole frame.
// Every failure is logged (" recv data error", "header error",
// "get msg len error", "recv len error! ...") and returns false; a length
// outside the limits fails before anything is allocated or read past the header.
bool readZorvFrame(const ZorvReadFunc &read, ZORVMSG &msg);

// The message as log lines may show it: a "primaryclassCmd" message has its
// first field, the login token, replaced by "***"; other messages are unchanged.
QString loggableLinkMessage(const QString &action, const QString &message);

// The identity text that the classroom program sends with "check_key":
// `config/classKey` of kavolo.ini, or its built-in default.
QString classLinkKey();

} // namespace zorv
