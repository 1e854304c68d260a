/*
 * Stores an update run's state and file entries as one JSON object holding a "state" name and an
 * "entries" array. stateName and stateFromName map the three active states to and from their
 * names; None has no name, and any missing or unknown name reads back as None. save builds the
 * whole document and writes it through QSaveFile, so the journal on disk is replaced only when
 * commit succeeds. load clears its outputs first and returns false for a missing file, a
 * non-object document or a record without a known state.
 */
#include "tools/copier/updatejournal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString kState = QStringLiteral("state");
const QString kEntries = QStringLiteral("entries");
const QString kSource = QStringLiteral("source");
const QString kTarget = QStringLiteral("target");
const QString kTemp = QStringLiteral("temp");
const QString kBackup = QStringLiteral("backup");
const QString kHadOld = QStringLiteral("hadOld");
const QString kMd5 = QStringLiteral("md5");
const QString kSize = QStringLiteral("size");

QString stateName(UpdateJournal::State state)
{
    switch (state) {
    case UpdateJournal::State::Prepare:
        return QStringLiteral("prepare");
    case UpdateJournal::State::Commit:
        return QStringLiteral("commit");
    case UpdateJournal::State::Cleanup:
        return QStringLiteral("cleanup");
    // None falls through to the empty name, which stateFromName never matches, so a record saved
    // as None fails to load.
    case UpdateJournal::State::None:
        break;
    }
    return QString();
}

UpdateJournal::State stateFromName(const QString &name)
{
    for (auto state : {UpdateJournal::State::Prepare, UpdateJournal::State::Commit, UpdateJournal::State::Cleanup}) {
        if (stateName(state) == name)
            return state;
    }
    return UpdateJournal::State::None;
}

} // namespace

UpdateJournal::UpdateJournal(const QString &path)
    : m_path(path)
{
}

bool UpdateJournal::exists() const
{
    return QFile::exists(m_path);
}

bool UpdateJournal::save(State state, const QVector<UpdateJournalEntry> &entries) const
{
    QJsonArray list;
    for (const UpdateJournalEntry &entry : entries) {
        list.append(QJsonObject{{kSource, entry.source},
                                {kTarget, entry.target},
                                {kTemp, entry.temp},
                                {kBackup, entry.backup},
                                {kHadOld, entry.hadOld},
                                {kMd5, entry.md5},
                                {kSize, QString::number(entry.size)}});
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject{{kState, stateName(state)}, {kEntries, list}}).toJson());
    // commit() replaces the journal only after a complete write; a failed one leaves the previous
    // record in place.
    return file.commit();
}

bool UpdateJournal::load(State &state, QVector<UpdateJournalEntry> &entries) const
{
    state = State::None;
    entries.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    state = stateFromName(root.value(kState).toString());
    // A record without a known state is refused before any entry is read.
    if (state == State::None)
        return false;
    const QJsonArray list = root.value(kEntries).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        UpdateJournalEntry entry;
        entry.source = object.value(kSource).toString();
        entry.target = object.value(kTarget).toString();
        entry.temp = object.value(kTemp).toString();
        entry.backup = object.value(kBackup).toString();
        entry.hadOld = object.value(kHadOld).toBool();
        entry.md5 = object.value(kMd5).toString();
        // An absent or non-numeric size reads as 0.
        entry.size = object.value(kSize).toString().toLongLong();
        entries.append(entry);
    }
    return true;
}

void UpdateJournal::remove() const
{
    QFile::remove(m_path);
}
