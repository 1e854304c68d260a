#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Lists the program files under a folder and stops running programs of a
// program folder. Holds no state; its operations may run on any thread.
class QPublicTool : public QObject
{
    Q_OBJECT
public:
    explicit QPublicTool(QObject *parent = nullptr);

    // Plain files under srcPath (recursively) whose name matches one of the
    // patterns (wildcards, any case) or is a Linux program file: "*.so",
    // "*.so.*", one of our programs' names, or a file with an execute bit.
    // Links and hidden entries are left out; absolute paths with "/", in walk
    // order.
    static QVector<QString> listProgramFiles(const QString &srcPath, const QStringList &patterns);

    // The working folders of the current user's running programs named
    // exeName (Windows form taken to its Linux name) whose executable lies in
    // folder; empty when none runs.
    static QStringList workingFolders(const QString &exeName, const QString &folder);

public slots:
    // Empties the list, then fills it with the program files under srcPath.
    void ScanFile(QString srcPath, QVector<QString> &vecFilePath);

    // Ends the current user's running programs named strExeName (Windows form
    // taken to its Linux name) whose executable lies in the folder of this
    // program, and waits until they are gone.
    void terminateExe(QString strExeName);
    // The same for the client, "kavolo.exe".
    void terminateExe();
    // The same in the given folder (the installer names its install folder).
    void terminateExe(QString strExeName, QString strFolder);
};
