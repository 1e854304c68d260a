#pragma once

#include "core/xmloperation.h"
#include "tools/copier/updatejournal.h"

#include <QStringList>
#include <QThread>
#include <QVector>

// Puts the files staged in UpdateLive/ in place, all or nothing: every file the
// manifest vouches for is copied beside its target under a temporary name and
// checked; only when all of them check out are the targets replaced. Runs on
// its own thread; reports come to the window through queued signals.
class CCopyFIleThread : public QThread
{
    Q_OBJECT
public:
    // programDir: the folder to update; empty means the folder of this program.
    explicit CCopyFIleThread(QObject *parent = nullptr, const QString &programDir = QString());

    QString programDir() const { return m_programDir; }

    // The staged files: absolute path, upper-case hexadecimal MD5 and size of
    // every non-empty program file under UpdateLive/, without the manifest.
    void GetUpdateFiles(QVector<UpdateFileSt> &files) const;

    // Copies one staged file beside its target under the temporary name and
    // checks it against the manifest entry; returns a status text for the log.
    QString CopyUpdateFile(const QString &source, const QString &targetFolder, const QString &fileName,
                           const UpdateFileSt &expected, QStringList *createdFolders = nullptr) const;

    // The local manifest read from a file, with the sizes of its entries.
    static void ReadManifest(const QString &path, UpdateLiveSt &manifest, QString &error);

    // MD5 of a file's content in upper-case hexadecimal; empty when unreadable.
    static QString fileMd5(const QString &path);

    // The temporary and set-aside names used beside a target.
    static QString tempPathFor(const QString &target);
    static QString backupPathFor(const QString &target);

signals:
    // iCur: the 1-based number of the file handled; iAll: the files to handle.
    // (iAll, iAll) comes once every file is in place.
    void SigCopyProgress(int iCur, int iAll);
    // Nothing was changed: targets are as before, staged files stay.
    void SigCopyFailed();

protected:
    void run() override;

private:
    bool updateFiles();
    void recoverInterruptedRun() const;
    bool insideProgramDir(const QString &path) const;
    QString stagingDir() const;

    QString m_programDir;
};
