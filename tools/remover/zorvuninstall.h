#pragma once

#include <QMainWindow>
#include <QString>

class QThread;

namespace Ui {
class zorvUninstallClass;
}

namespace zorv {

// The uninstaller's window. After the user confirms, a worker thread ends the
// running client and deletes what the installer's uninstall list names (only
// inside this program folder), or, without a list, the whole program folder
// when it holds the client.
class zorvUninstall : public QMainWindow
{
    Q_OBJECT
public:
    // programDir: the folder to remove (the program's own folder when empty).
    explicit zorvUninstall(QWidget *parent = nullptr, const QString &programDir = QString());
    ~zorvUninstall() override;

signals:
    void SigDeleteProg(int iProg, QString op);
    // Neither a list nor the client was found; nothing was deleted.
    void SigNothingFound();

public slots:
    void SltBtnUnistall();
    void ZORV_DeleteFile();
    void SltDeleteProg(int iProg, QString szOp);
    bool DeleteFileOrFolder(QString strPath);
    void DelFileAndFolder(QString strPath);
    void SltNothingFound();

private:
    bool deleteTree(const QString &path, bool top);
    bool insideProgramDir(const QString &path) const;
    void removeLaunchers();

    Ui::zorvUninstallClass *m_ui = nullptr;
    // Set by the constructor, read-only afterwards (the worker reads it).
    QString m_programDir;
    QString m_canonicalProgramDir;
    QThread *m_worker = nullptr;
};

} // namespace zorv
