/*
 * Removes an installed client after the user confirms. A worker thread runs ZORV_DeleteFile, which
 * asks for kavolo.exe to be terminated. It then deletes either the entries of uninstall.txt that
 * lie inside the program folder or, without a list, the whole program folder when that folder
 * holds the kavolo file. Progress and the end go through SigDeleteProg, whose slot shows 100 only
 * for the UNINSTALL_OVER marker. When neither a list nor the client is found, SigNothingFound
 * brings up a message and nothing is deleted.
 */
#include "tools/remover/zorvuninstall.h"

#include "ui_zorvuninstall.h"

#include "tools/setup/vantrellauncher.h"
#include "tools/shared/qpublictool.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace zorv {

namespace {

const QString kOverMarker = QStringLiteral("UNINSTALL_OVER");

// The entries of the uninstall list: one per line, CR and LF both end one.
QStringList readList(QFile &list)
{
    QStringList entries;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine());
        // Only the text before the first line break counts, and a line holding only a break adds
        // nothing: "a\r\n" gives "a".
        const QStringList pieces = line.split(QRegularExpression(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            entries.append(pieces.constFirst());
    }
    return entries;
}

} // namespace

zorvUninstall::zorvUninstall(QWidget *parent, const QString &programDir)
    : QMainWindow(parent)
    , m_ui(new Ui::zorvUninstallClass)
    , m_programDir(QDir::cleanPath(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir))
    , m_canonicalProgramDir(QFileInfo(m_programDir).canonicalFilePath())
{
    m_ui->setupUi(this);
    m_ui->proBar_Un->setRange(0, 100);
    m_ui->proBar_Un->setValue(0);
    connect(m_ui->BtnUnInstall, &QPushButton::clicked, this, &zorvUninstall::SltBtnUnistall);
}

zorvUninstall::~zorvUninstall()
{
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    delete m_ui;
}

void zorvUninstall::SltBtnUnistall()
{
    const QMessageBox::StandardButton answer =
        QMessageBox::question(nullptr, QStringLiteral("提示"), QStringLiteral("是否需要完全卸载Vantrel在线及其所有组件。"),
                              QMessageBox::Yes | QMessageBox::No);
    // The worker is created only once, so a second confirmation while it exists does nothing; this
    // also keeps the connections below from being made twice.
    if (answer != QMessageBox::Yes || m_worker)
        return;
    // The signals are emitted on the worker thread, so with the default connection these slots run
    // queued on the window's thread.
    connect(this, &zorvUninstall::SigDeleteProg, this, &zorvUninstall::SltDeleteProg);
    connect(this, &zorvUninstall::SigNothingFound, this, &zorvUninstall::SltNothingFound);
    m_worker = QThread::create([this] { ZORV_DeleteFile(); });
    m_worker->start(QThread::InheritPriority);
    m_ui->BtnUnInstall->hide();
}

void zorvUninstall::ZORV_DeleteFile()
{
    QPublicTool().terminateExe(QStringLiteral("kavolo.exe"), m_programDir);
    const QString list = QDir(m_programDir).filePath(QStringLiteral("uninstall.txt"));
    if (QFileInfo::exists(list)) {
        DelFileAndFolder(list);
    } else if (QFileInfo(QDir(m_programDir).filePath(QStringLiteral("kavolo"))).isFile()) {
        DeleteFileOrFolder(m_programDir);
    } else {
        // Without a list and without the client this is not our program folder.
        qDebug() << "no uninstall list and no client in" << m_programDir << "- nothing deleted";
        emit SigNothingFound();
    }
}

bool zorvUninstall::insideProgramDir(const QString &path) const
{
    if (m_canonicalProgramDir.isEmpty())
        return false;
    const QFileInfo info(QDir::cleanPath(path));
    // The folder holding the entry, with links resolved; the entry itself is
    // judged by its own name so that a link is removed, never followed.
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    // The trailing "/" keeps a sibling such as /opt/vx from passing for /opt/v. An entry naming
    // the program folder itself has /opt as its folder and is refused.
    return folder == m_canonicalProgramDir || folder.startsWith(m_canonicalProgramDir + QLatin1Char('/'));
}

void zorvUninstall::DelFileAndFolder(QString strPath)
{
    QFile list(strPath);
    QStringList folders;
    if (list.open(QIODevice::ReadOnly)) {
        const QStringList entries = readList(list);
        for (const QString &entry : entries) {
            // Relative entries are skipped too, so nothing depends on the current folder.
            if (!QDir::isAbsolutePath(entry) || !insideProgramDir(entry)) {
                qDebug() << "--------------------------SKIPPED (outside the program folder):" << entry;
                continue;
            }
            const bool removed = QFile::remove(entry);
            qDebug() << "--------------------------DETEFILE:" << entry << " --- " << removed;
            const QString folder = QFileInfo(QDir::cleanPath(entry)).absolutePath();
            if (QFileInfo(folder).isDir() && !folders.contains(folder))
                folders.append(folder);
        }
        list.close();
    }
    // The list itself is removed even when it could not be opened, and completion is reported
    // either way.
    QFile::remove(strPath);
    for (const QString &folder : qAsConst(folders)) {
        // Only the direct folders of removed entries are tried, and only when they are empty and
        // not links; a parent left empty by this stays unless it is itself such a folder.
        if (!QFileInfo(folder).isSymLink() && QDir(folder).isEmpty())
            QDir().rmdir(folder);
    }
    removeLaunchers();
    emit SigDeleteProg(100, kOverMarker);
}

bool zorvUninstall::DeleteFileOrFolder(QString strPath)
{
    const bool acted = deleteTree(strPath, true);
    // A missing path counts as nothing done: no launcher is removed and no completion is reported.
    if (!acted)
        return false;
    removeLaunchers();
    emit SigDeleteProg(100, kOverMarker);
    return true;
}

bool zorvUninstall::deleteTree(const QString &path, bool top)
{
    const QFileInfo info(path);
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return false;
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path);
        return true;
    }
    QDir folder(path);
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    int count = 0;
    for (const QFileInfo &entry : entries) {
        // A link (to a file or a folder) is an entry of its own: removed, never entered.
        if (entry.isSymLink() || !entry.isDir()) {
            QFile::remove(entry.absoluteFilePath());
            ++count;
            // The count is kept per folder level and scaled against 200, so 50 files give 25;
            // values past 99 are capped by the slot.
            emit SigDeleteProg(int(float(count) / 200.0f * 100.0f), QString());
        } else {
            // Subfolders are emptied first, because rmdir removes only empty folders.
            deleteTree(entry.absoluteFilePath(), false);
            QDir().rmdir(entry.absoluteFilePath());
        }
    }
    Q_UNUSED(top)
    QDir().rmdir(path);
    return true;
}

void zorvUninstall::removeLaunchers()
{
    for (const QString &entry : {launcher::desktopEntry(), launcher::applicationsEntry()})
        launcher::removeEntryFor(entry, m_programDir);
}

void zorvUninstall::SltDeleteProg(int iProg, QString szOp)
{
    if (szOp == kOverMarker) {
        m_ui->widget->setStyleSheet(QStringLiteral("background-image: url(:/zorvUninstall/Resources/uninstallSucc.jpg);"));
        m_ui->proBar_Un->setValue(100);
    } else {
        // Capped at 99 so that only the marker shows a full bar.
        m_ui->proBar_Un->setValue(std::min(iProg, 99));
    }
}

void zorvUninstall::SltNothingFound()
{
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("未找到Vantrel在线程序，未删除任何文件。"));
}

} // namespace zorv
