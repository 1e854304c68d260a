#pragma once

#include <QMetaType>
#include <QString>

// One room event of the real-time layer, as it crosses from the layer's
// threads to the GUI thread. Only the fields listed for a type carry meaning.
struct ZORVTrtcMsg
{
    // 0 error, 1 warning, 2 room entered, 3 room left, 4 user entered,
    // 5 user left, 6 remote user entered, 7 remote user left,
    // 8 first video frame, 9 user video available changed.
    int type = 0;
    int errCode = 0;       // type 0
    int warningCode = 0;   // type 1
    QString message;       // types 0 and 1
    void *extraInfo = nullptr; // types 0 and 1; passed on, never read
    int result = 0;        // type 2; below 0 is a failure
    int reason = 0;        // types 3, 5 and 7
    QString userId;        // types 4 to 9
    int streamType = 0;    // type 8
    int width = 0;         // type 8
    int height = 0;        // type 8
    bool available = false; // type 9
};

Q_DECLARE_METATYPE(ZORVTrtcMsg)
