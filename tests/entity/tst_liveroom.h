/*
 * Declares the Qt Test slots for the live-room entity checks. Each slot ending in _data supplies
 * table rows to the slot of the same name without that suffix.
 */
#pragma once

#include <QObject>

class TestLiveRoom : public QObject
{
    Q_OBJECT

private slots:
    void playInfo_data();
    void playInfo();
    void playInfoReplacesEarlierAddresses();
    void playUrlFields();
    void liveDataReader();
    void emptyLiveDataKeepsValues();
    void liveDataWriter();
    void websocketChannels();
    void studentTeamId_data();
    void studentTeamId();
    void teams_data();
    void teams();
    void contestReply_data();
    void contestReply();
    void contestWriter();
};
