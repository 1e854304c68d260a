#pragma once

#include <QString>
#include <QVector>

// One file of an update run: the staged copy, the target in the program folder,
// the checked copy beside the target under its temporary name, and the old
// target's set-aside copy.
struct UpdateJournalEntry
{
    QString source;
    QString target;
    QString temp;
    QString backup;
    bool hadOld = false;
    QString md5;
    qint64 size = 0;
};

// The record of an update run in the staging folder. A copier that is killed
// leaves it behind, and the next start reads it to finish or roll back the run:
//  - Prepare: temporary copies are being made; targets are untouched.
//  - Commit:  targets are being replaced; the set-aside copies restore them.
//  - Cleanup: every target is in place; set-aside and staged copies go.
class UpdateJournal
{
public:
    enum class State { None, Prepare, Commit, Cleanup };

    explicit UpdateJournal(const QString &path);

    QString path() const { return m_path; }
    bool exists() const;
    // Written to a temporary name and renamed, so a reader sees a whole record.
    bool save(State state, const QVector<UpdateJournalEntry> &entries) const;
    // False when the record is missing or unreadable.
    bool load(State &state, QVector<UpdateJournalEntry> &entries) const;
    void remove() const;

private:
    QString m_path;
};
